"""Services the application shell talks to: the analytics vendor's install ping, the rooms'
activity pictures and the share service.

Install ping      GET /tracking/ping/<tracking key>/?devicename=..&mac=..  -> "ok" (the
                  request record says what arrived)
Room pictures     GET /images/upload/activities/<room id>.jpg -> the room's picture (a JPEG
                  of 160 x 120, peers/imagery.py)
                  control imagesAnswer {"mode": "picture" | "missing" | "notPicture"}:
                  "missing" answers 404, "notPicture" a text that is no picture
Share service     POST /share/share (appkey, platform, text, picture as hex, wxtype)
                  -> {"code": 200} when appkey, platform and text are there, else
                  {"code": 400, "reason": "..."}
"""
import json

from .. import imagery
from ..base import CommandError
from ..web import bytes_response, text_response

PLATFORMS = ("chirplet", "tencent", "qzone", "renren", "wxsession", "wxtimeline", "facebook", "twitter")


def register(web):
    tracking(web)
    images(web)
    share(web)


def tracking(web):
    @web.route("tracking", "ping/*")
    def ping(request):
        key = request.path[len("ping/"):].rstrip("/")
        request.note("trackingKey", key)
        return text_response("ok", charset="utf-8")


def images(web):
    @web.route("images", "upload/activities/*")
    def activity(request):
        name = request.path[len("upload/activities/"):]
        room = name[:-len(".jpg")] if name.endswith(".jpg") else name
        request.note("roomId", room)
        mode = web.state("images").get("mode", "picture")
        if mode == "missing" or not room.isdigit():
            return text_response(f"no picture {name}", charset="utf-8", status=404)
        if mode == "notPicture":
            return text_response("<html>not a picture</html>", charset="utf-8")
        data, kind = imagery.GALLERY.jpeg(("room", room),
                                          lambda: imagery.scenery(("room", room), room[-6:], 160, 120))
        return bytes_response(data, kind)

    def set_mode(args):
        mode = args.get("mode", "picture")
        if mode not in ("picture", "missing", "notPicture"):
            raise CommandError(f"unknown mode {mode!r}")
        web.state("images")["mode"] = mode
        return {"ok": True}

    web.control("imagesAnswer", set_mode)


def share(web):
    @web.route("share", "share")
    def post(request):
        missing = [key for key in ("appkey", "platform", "text") if not request.arg(key)]
        platform = request.arg("platform", "")
        if missing:
            answer = {"code": 400, "reason": "missing " + ", ".join(missing)}
        elif platform not in PLATFORMS:
            answer = {"code": 400, "reason": f"unknown platform {platform}"}
        else:
            answer = {"code": 200}
        request.note("shareCode", answer["code"])
        return text_response(json.dumps(answer), charset="utf-8", kind="json")
