"""The pictures of the world (peers/imagery.py draws them; each is made once):

Avatars    role "avatars", an origin of its own with its pages at the root (the client
           puts the path after the host): GET kq/client/3.0/face/80/<n>.png -> an 80 x 80
           PNG portrait: the initials of the person of the world with avatar number n
           (peers/cast.py), else of the number.
Uploads    role "uploads", likewise: GET upload/uploadimg/<user id>_<n>.png -> the picture
           the user uploaded under that number (peers/webroutes/account.py keeps them);
           without one, a portrait with the initials of the account's nickname.
Photos     role "photos": GET anchor/<id>.jpg (also anchor/<id>_240x180.jpg, the size the
           anchor lists ask for) -> a JPEG portrait of the anchor; user/<id>.png -> a PNG
           portrait of the account; space/<name>.jpg -> a JPEG photo (scenery captioned
           with the name); room/<id>.jpg -> the room's picture; event/<id>.jpg -> an
           activity's banner (320 x 120); app/<id>.png -> an application icon.
Themes     role "images": images/theme/mobile<icon>.png -> a round theme icon.
Faces      role "faces": face/<name>.gif -> a flower (chat faces and the rooms' flowers).

The address line names the picture addresses the client's configuration takes
(addresses()[0]["pictures"]): avatarHost, uploadHost (scheme, host and port),
activityBase, themeIconBase, giftFolder, chatFaceFolder (folders ending in "/"),
roomHost (host and port the old picture host of room lists is moved to) and roomOldHost.
"""
import re

from .. import cast, imagery
from ..web import bytes_response, text_response

AVATAR_PATH = re.compile(r"kq/client/3\.0/face/80/(\d{1,5})\.png")
UPLOAD_PATH = re.compile(r"upload/uploadimg/(\d{1,19})_(\d{1,9})\.png")
ROOM_OLD_HOST = "oldpic.lumora.example"


def _not_found(request):
    return text_response(f"no picture {request.path}", charset="utf-8", status=404)


def _served(found):
    data, kind = found
    return bytes_response(data, kind, headers=[("Cache-Control", "max-age=3600")])


def _host_of(root):
    """"http://127.0.0.1:4000/" -> "127.0.0.1:4000"."""
    return root.split("://", 1)[-1].split("/", 1)[0]


def picture_addresses(roots):
    return {
        "avatarHost": roots["avatars"].rstrip("/"),
        "uploadHost": roots["uploads"].rstrip("/"),
        "activityBase": roots["images"] + "upload/activities/",
        "themeIconBase": roots["images"] + "images/theme/",
        "giftFolder": roots["gift"] + "pic/",
        "chatFaceFolder": roots["faces"] + "face/",
        "roomHost": _host_of(roots["photos"]),
        "roomOldHost": ROOM_OLD_HOST,
    }


def register(web):
    gallery = imagery.GALLERY
    web.role("avatars", at_root=True)
    web.role("uploads", at_root=True)
    web.role("photos")
    web.role("faces")
    web.role("images")
    web.picture_addresses = picture_addresses

    @web.route("avatars", "kq/client/3.0/face/80/*")
    def avatar(request):
        match = AVATAR_PATH.fullmatch(request.path)
        if not match:
            return _not_found(request)
        number = int(match.group(1))
        person = cast.BY_AVATAR.get(number)
        initials = person.initials if person else str(number)[-2:]
        return _served(gallery.png(("avatar", number), lambda: imagery.portrait(("avatar", number), initials)))

    @web.route("uploads", "upload/uploadimg/*")
    def upload(request):
        match = UPLOAD_PATH.fullmatch(request.path)
        if not match:
            return _not_found(request)
        user, number = match.group(1), match.group(2)
        uploads = web.state("uploads")
        with web.lock:
            kept = uploads.get(user, {}).get(number)
        if kept is not None:
            return bytes_response(kept, "image/png", headers=[("Cache-Control", "no-cache")])
        initials = imagery.initials_of(web.book.nickname(user, user))
        if initials == "#":
            initials = user[-2:]
        return _served(gallery.png(("upload", user, number), lambda: imagery.portrait(("upload", user, number), initials)))

    def initials_of_user(user):
        person = cast.PEOPLE.get(int(user)) if user.isdigit() and len(user) < 19 else None
        if person is not None:
            return person.initials
        found = imagery.initials_of(web.book.nickname(user, ""))
        return found if found != "#" else user[-2:]

    @web.route("photos", "anchor/*")
    def anchor(request):
        match = re.fullmatch(r"anchor/(\d{1,19})(?:_240x180)?\.(?:jpg|png)", request.path)
        if not match:
            return _not_found(request)
        user = match.group(1)
        return _served(gallery.jpeg(("anchor", user),
                                    lambda: imagery.portrait(("anchor", user), initials_of_user(user), 120)))

    @web.route("photos", "user/*")
    def user_picture(request):
        match = re.fullmatch(r"user/(\d{1,19})\.png", request.path)
        if not match:
            return _not_found(request)
        user = match.group(1)
        return _served(gallery.png(("user", user), lambda: imagery.portrait(("user", user), initials_of_user(user))))

    @web.route("photos", "space/*")
    def space_photo(request):
        match = re.fullmatch(r"space/([0-9A-Za-z_-]{1,40})\.jpg", request.path)
        if not match:
            return _not_found(request)
        name = match.group(1)
        caption = name.rsplit("-", 1)[-1][-6:].upper()
        return _served(gallery.jpeg(("space", name), lambda: imagery.scenery(("space", name), caption)))

    @web.route("photos", "room/*")
    def room_picture(request):
        match = re.fullmatch(r"room/(\d{1,19})\.jpg", request.path)
        if not match:
            return _not_found(request)
        room = match.group(1)
        return _served(gallery.jpeg(("room", room), lambda: imagery.scenery(("room", room), room[-6:], 160, 120)))

    @web.route("photos", "event/*")
    def event_picture(request):
        match = re.fullmatch(r"event/(\d{1,9})\.jpg", request.path)
        if not match:
            return _not_found(request)
        event = match.group(1)
        return _served(gallery.jpeg(("event", event), lambda: imagery.scenery(("event", event), "EVENT " + event, 320, 120)))

    @web.route("photos", "app/*")
    def app_icon(request):
        match = re.fullmatch(r"app/(\d{1,9})\.png", request.path)
        if not match:
            return _not_found(request)
        app = match.group(1)
        return _served(gallery.png(("app", app), lambda: imagery.badge(("app", app), "A" + app[-1])))

    @web.route("images", "images/theme/*")
    def theme_icon(request):
        match = re.fullmatch(r"images/theme/mobile([0-9A-Za-z_-]{1,20})\.png", request.path)
        if not match:
            return _not_found(request)
        icon = match.group(1)
        return _served(gallery.png(("theme", icon), lambda: imagery.badge(("theme", icon), icon[:3].upper())))

    @web.route("faces", "face/*")
    def face(request):
        match = re.fullmatch(r"face/([0-9A-Za-z_-]{1,40})\.gif", request.path)
        if not match:
            return _not_found(request)
        name = match.group(1)
        return _served(gallery.gif(("face", name), lambda: [imagery.flower(name), imagery.flower(name + "'")]))
