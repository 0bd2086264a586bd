"""Show-wall services: personal spaces, the portal's descriptions and start image, the egg
game and top lists, anchors' pay checks and the rose services.

Spaces      POST /space/m/Controller/<area>/<name>.php, GB18030 JSON envelopes
            {"code": "A00006", "msg": payload} (another code with an error text in "msg").
            Pages take "idx" and "num". Requests that change data carry "pws": the user's
            password RSA-enciphered with the client's public key, Base64, percent-escaped
            once more as a text; it is deciphered with peers/keys/pubkeynew-private.pem and
            recorded as "pwsValid" (equal to web.settings["spacePassword"] when that is set,
            else merely readable). An invalid pws answers code "A00010".
              user/show, photo/photos, space/dynamics (types 1-3), space/visitors,
              user/create, user/cancel, user/follows, user/praise, space/messages,
              space/leavemsg, space/delmsg, space/replymsg, photo/comments, photo/praise,
              photo/leavecmt, photo/delcmt, photo/replycmt, blog/comments, blog/praise,
              blog/leavecmt, blog/delcmt, blog/replycmt, photo/photosofalbum, blog/detail
            GET /space/interface/getUser.php?uid= -> {"result": true|false}
            An unknown space user answers code "A00002".
Portal      GET /portal/html/rankingNewMessage.json -> {"period", "info": [..]} (GB18030)
            GET /portal/html/urlMessage.json -> {"siteUrlMd5", "logourl"} naming
                /portal/images/start.png (a PNG); control startImage {"siteUrlMd5": text,
                "image": "png" | "error"} changes both ("error": an HTML page).
Room web    POST /roomWeb/eggmobile/get_useregg.php | egg_check.php | get_paycash.php
                (user_id, md, pid, roomid) -> a JSON text; "md" is checked against MD5 of
                user_id + web.settings["eggSalt"] (recorded as "expectedMd", "mdValid"); a
                wrong one answers {"result": "-2"}. Control eggRound {"state": {eggid, stat,
                price, paycash, maxegg}, "smashes": [{stat, eggid, price, paycash}, ..],
                "cashout": {paynum} or {"result": ..}} scripts a round: the state answers
                with "result" "success", each smash takes the next entry (a raise or a
                knock-down moves the state), none left answers {"result": "fail"}; a
                cash-out answers the grade and "paynum" and starts a new egg.
            GET /roomWeb/ios/list/get_recharge_list.php?type=day|week|month|year,
                get_giftconsume_list.php, get_LoginTimes_list.php -> JSON arrays (the second
                room of the login-times list has a null "pic").
Pay checks  GET /client/chat/paychecks_v_3_xml.php?hall=&user= -> <root><wage ../></root>;
            ?hid=&uid=&recive=1 -> <root><wage recode msg/></root> (GB18030 XML); control
            payChecks {"wage": false} answers both without a wage element; {"record": {..}}
            replaces attributes of the salary record, {"claim": {"recode", "msg"}} the
            claim's answer (a granted claim marks the record claimed).
Roses       GET /rose/fcgi-bin/QueryRoseRankingList.fcgi?uid= -> {"result", "top1", "amount",
                "cur", "msg"}
            POST /rose/fcgi-bin/GiveRose.fcgi | GrabTopRoseRank.fcgi (msg, version): "msg" is
                Base64 blocks of raw RSA (no padding) of 32-character pieces of a JSON text;
                deciphered, joined and recorded as "roseMessage" (the object) and
                "rosePieces"; answers {"result": true, ...} or {"result": false} when the
                text cannot be read.
"""
import base64
import binascii
import hashlib
import html
import json
import os
import struct
import urllib.parse
import zlib

from Cryptodome.PublicKey import RSA

from ..web import bytes_response, md5_hex, text_response

KEY_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "keys",
                        "pubkeynew-private.pem")
SUCCESS = "A00006"

USERS = {
    "900001": {"nick": "小雪", "signature": "每晚八点见", "avatar": "http://127.0.0.1/avatar/900001.png",
               "fans": "12", "pnum": "3", "rid": "10001", "utype": "1", "isspace": "1"},
    "900002": {"nick": "阿杰", "signature": "", "avatar": "http://127.0.0.1/avatar/900002.png",
               "fans": "2", "pnum": "0", "rid": "0", "utype": "0", "isspace": "0"},
}
PHOTOS = [{"aid": f"50{n}", "pid": f"60{n}", "photo_path": f"http://127.0.0.1/photo/60{n}.jpg",
           "upload_dt": f"2014-05-0{n} 20:00:00"} for n in range(1, 6)]
DYNAMICS = [
    {"type": 1, "id": "d1", "content": "今天开播啦", "time": "1400000000", "cnum": "2", "pnum": "5",
     "ispraised": False},
    {"type": 2, "id": "d2", "content": [{"aid": "501", "pid": "601", "url": "http://127.0.0.1/photo/601.jpg"},
                                        {"aid": "501", "pid": "602", "url": "http://127.0.0.1/photo/602.jpg"}],
     "time": "1400000100", "cnum": "0", "pnum": "1", "ispraised": True},
    {"type": 3, "id": "d3", "content": {"gift": "玫瑰"}, "time": "1400000200", "cnum": "1", "pnum": "0",
     "ispraised": False},
]
VISITORS = [{"uid": "900002", "nick": "阿杰", "avatar": "http://127.0.0.1/avatar/900002.png", "isspace": "0"},
            {"uid": "900003", "nick": "小雨", "avatar": "http://127.0.0.1/avatar/900003.png", "isspace": "1"}]
FOLLOWS = [{"uid": "900003", "nick": "小雨", "avatar": "http://127.0.0.1/avatar/900003.png", "isspace": True,
            "rid": "10004"}]
RANKING = {"period": "15", "info": [
    {"user_id": "900001", "photo_path": "http://127.0.0.1/photo/601.jpg", "state": True, "rose_amount": "999",
     "user_nick": "小雪"},
    {"user_id": "900003", "photo_path": "http://127.0.0.1/photo/603.jpg", "state": False, "rose_amount": "88",
     "user_nick": "小雨"}]}
PERIODS = {"day": 1, "week": 7, "month": 30, "year": 365}


def png_image(width=4, height=4):
    """A small valid RGB PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes([200, 40, 40]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Decipher:
    """Raw RSA deciphering with the simulated service's private key."""

    def __init__(self):
        with open(KEY_FILE, "rb") as handle:
            self.key = RSA.import_key(handle.read())
        self.size = (self.key.n.bit_length() + 7) // 8

    def block(self, data):
        if len(data) != self.size:
            raise ValueError(f"block of {len(data)} bytes, key of {self.size}")
        value = pow(int.from_bytes(data, "big"), self.key.d, self.key.n)
        return value.to_bytes(self.size, "big").rstrip(b"\x00")

    def base64_blocks(self, text):
        """The deciphered blocks of concatenated Base64 texts (line breaks anywhere)."""
        compact = "".join(text.split())
        width = 4 * ((self.size + 2) // 3)
        if not compact or len(compact) % width:
            raise ValueError(f"{len(compact)} Base64 characters are no whole blocks of {width}")
        return [self.block(base64.b64decode(compact[i:i + width], validate=True))
                for i in range(0, len(compact), width)]


def gb_json(value):
    return text_response(json.dumps(value, ensure_ascii=False), charset="gb18030", kind="json")


def register(web):
    decipher = Decipher()
    spaces(web, decipher)
    portal(web)
    room_web(web)
    pay_checks(web)
    roses(web, decipher)


def page(entries, request):
    index = max(0, int(request.arg("idx", "0") or 0))
    count = max(0, int(request.arg("num", "10") or 0))
    return entries[index:index + count]


def spaces(web, decipher):
    web.role("space")

    def state():
        store = web.state("space")
        store.setdefault("messages", [])
        store.setdefault("comments", {})
        store.setdefault("counts", {})
        return store

    def ok(payload):
        return gb_json({"code": SUCCESS, "msg": payload})

    def refused(code, text):
        return gb_json({"code": code, "msg": text})

    def pws_valid(request):
        try:
            password = decipher.base64_blocks(urllib.parse.unquote(request.arg("pws", "")))[0].decode("utf-8")
        except (ValueError, binascii.Error, UnicodeDecodeError):
            request.note("pwsValid", False)
            return False
        expected = web.settings.get("spacePassword")
        valid = expected is None or password == expected
        request.note("pwsValid", valid)
        return valid

    def changing(handler):
        """A data-changing request: refused unless pws deciphers to the password."""
        def checked(request):
            if not pws_valid(request):
                return refused("A00010", "密码验证失败")
            return handler(request)
        return checked

    def bump(key):
        counts = state()["counts"]
        counts[key] = counts.get(key, 0) + 1
        return counts[key]

    def route(path, handler, changes=False):
        web.route("space", "m/Controller/" + path, changing(handler) if changes else handler)

    def owner(request):
        return USERS.get(request.arg("sid", ""))

    def profile(request):
        user = owner(request)
        if user is None:
            return refused("A00002", "用户不存在")
        return ok(dict(user, sid=request.arg("sid"), isfollow="0", ispraised="0"))

    def listed(key, entries):
        def handler(request):
            if owner(request) is None:
                return refused("A00002", "用户不存在")
            return ok({key: page(entries, request), "sid": request.arg("sid")})
        return handler

    def counted(name):
        def handler(request):
            return ok({"num": bump(name + ":" + request.arg("sid", request.arg("aid", request.arg("bid", ""))))})
        return handler

    def message_entry(request, mid, text):
        user = USERS.get(request.arg("uid", ""), {"nick": "访客", "avatar": ""})
        owner_user = USERS.get(request.arg("sid", ""), {"nick": "", "avatar": ""})
        return {"message_id": mid, "space_user_id": request.arg("sid", ""), "space_user_nick": owner_user["nick"],
                "space_user_avatar": owner_user["avatar"], "user_id": request.arg("uid", ""),
                "user_nick": user["nick"], "user_avatar": user["avatar"], "reply_uid": "0",
                "reply_uid_nick": "", "reply_uid_avatar": "", "message": text,
                "message_type": request.arg("type", "0"), "publish_dt": "2014-05-01 20:00:00"}

    def messages(request):
        if owner(request) is None:
            return refused("A00002", "用户不存在")
        board = [m for m in state()["messages"] if m["space_user_id"] == request.arg("sid")]
        return ok({"messages": page(board, request)})

    def leave_message(request):
        mid = str(bump("message-id"))
        state()["messages"].insert(0, message_entry(request, mid, request.arg("c", "")))
        return ok({"mid": mid})

    def delete_message(request):
        board = state()["messages"]
        kept = [m for m in board if m["message_id"] != request.arg("mid")]
        if len(kept) == len(board):
            return refused("A00004", "留言不存在")
        board[:] = kept
        return ok({"mid": request.arg("mid")})

    def reply_message(request):
        mid = str(bump("message-id"))
        entry = message_entry(request, mid, request.arg("c", ""))
        entry["reply_uid"] = request.arg("mid", "")
        state()["messages"].insert(0, entry)
        return ok({"mid": mid})

    def comments(kind, id_key):
        def listing(request):
            thread = state()["comments"].get(kind + request.arg(id_key, ""), [])
            return ok({"comments": page(thread, request), "pnum": str(state()["counts"].get(
                "praise:" + request.arg(id_key, ""), 0)), "cnum": str(len(thread))})

        def leave(request, reply_to="0"):
            cid = str(bump("comment-id"))
            user = USERS.get(request.arg("uid", ""), {"nick": "访客", "avatar": ""})
            # "c" arrives percent-escaped (UTF-8) inside the form value
            text = urllib.parse.unquote(request.arg("c", ""))
            request.note("comment", text)
            entry = {"cid": cid, "space_user_id": "", "space_user_nick": "", "space_user_avatar": "",
                     "user_id": request.arg("uid", ""), "user_nick": user["nick"], "user_avatar": user["avatar"],
                     "reply_uid": reply_to, "reply_uid_nick": "", "reply_uid_avatar": "", "content": text,
                     "comment_dt": "2014-05-01 20:00:00"}
            state()["comments"].setdefault(kind + request.arg(id_key, ""), []).insert(0, entry)
            return ok({"cid": cid})

        def delete(request):
            for thread in state()["comments"].values():
                kept = [c for c in thread if c["cid"] != request.arg("cid")]
                if len(kept) != len(thread):
                    thread[:] = kept
                    return ok({"cid": request.arg("cid")})
            return refused("A00004", "评论不存在")

        def reply(request):
            return leave(request, reply_to=request.arg("cid", "0"))

        def praise(request):
            return ok({"num": bump("praise:" + request.arg(id_key, ""))})

        route(kind + "/comments.php", listing)
        route(kind + "/praise.php", praise, changes=True)
        route(kind + "/leavecmt.php", leave, changes=True)
        route(kind + "/delcmt.php", delete, changes=True)
        route(kind + "/replycmt.php", reply, changes=True)

    def album(request):
        return ok({"photos": [{k: p[k] for k in ("aid", "pid", "photo_path")}
                              for p in page([p for p in PHOTOS if p["aid"] == request.arg("aid")] or PHOTOS,
                                            request)]})

    def diary(request):
        entry = next((d for d in DYNAMICS if d["id"] == request.arg("bid")), None)
        if entry is None:
            return refused("A00004", "日志不存在")
        return ok({"nick": USERS["900001"]["nick"], "content": json.dumps(entry["content"], ensure_ascii=False)
                   if not isinstance(entry["content"], str) else entry["content"],
                   "cnum": entry["cnum"], "pnum": entry["pnum"]})

    route("user/show.php", profile)
    route("photo/photos.php", listed("photos", PHOTOS))
    route("space/dynamics.php", listed("dynamics", DYNAMICS))
    route("space/visitors.php", listed("visitors", VISITORS))
    route("user/create.php", counted("follow"), changes=True)
    route("user/cancel.php", counted("unfollow"), changes=True)
    route("user/follows.php", listed("follows", FOLLOWS))
    route("user/praise.php", counted("space-praise"), changes=True)
    route("space/messages.php", messages)
    route("space/leavemsg.php", leave_message, changes=True)
    route("space/delmsg.php", delete_message, changes=True)
    route("space/replymsg.php", reply_message, changes=True)
    comments("photo", "aid")
    comments("blog", "bid")
    route("photo/photosofalbum.php", album)
    route("blog/detail.php", diary)

    @web.route("space", "interface/getUser.php")
    def is_anchor(request):
        user = USERS.get(request.arg("uid", ""))
        return gb_json({"result": bool(user and user["utype"] == "1")})


def portal(web):
    web.role("portal")

    def start_image():
        return web.state("portal").setdefault("start", {"image": "png", "siteUrlMd5": None})

    @web.route("portal", "html/rankingNewMessage.json")
    def ranking(_request):
        return gb_json(RANKING)

    @web.route("portal", "html/urlMessage.json")
    def description(request):
        current = start_image()
        identifier = current["siteUrlMd5"] or hashlib.md5(png_image()).hexdigest()
        host = next((v for k, v in request.headers if k.lower() == "host"), "127.0.0.1")
        return gb_json({"siteUrlMd5": identifier, "logourl": f"http://{host}/portal/images/start.png"})

    @web.route("portal", "images/start.png")
    def image(_request):
        if start_image()["image"] == "error":
            return text_response("<html><body>维护中</body></html>", charset="utf-8")
        return bytes_response(png_image(), "image/png")

    def set_start(args):
        start_image().update({k: args[k] for k in ("image", "siteUrlMd5") if k in args})
        return dict(start_image())

    web.control("startImage", set_start)


def room_web(web):
    web.role("roomWeb")
    answers = {"get_useregg.php": {"result": "1", "state": "2", "hammer": "5"},
               "egg_check.php": {"result": "1", "award": "100", "broken": "1"},
               "get_paycash.php": {"result": "1", "cash": "300"}}

    def egg(name):
        def handler(request):
            expected = md5_hex(request.arg("user_id", "") + str(web.settings.get("eggSalt", "")))
            request.note("expectedMd", expected)
            valid = request.arg("md") == expected
            request.note("mdValid", valid)
            if not valid:
                return gb_json({"result": "-2", "msg": "校验失败"})
            game = web.state("eggRound")
            if game.get("on"):
                return gb_json(scripted(name, game))
            return gb_json(dict(answers[name], user_id=request.arg("user_id"), roomid=request.arg("roomid")))
        web.route("roomWeb", "eggmobile/" + name, handler)

    def scripted(name, game):
        egg_state = game["state"]
        if name == "get_useregg.php":
            return dict(egg_state, result="success")
        if name == "egg_check.php":
            if not game["smashes"]:
                return {"result": "fail"}
            smash = game["smashes"].pop(0)
            game["smashCount"] = game.get("smashCount", 0) + 1
            if str(smash.get("stat")) in ("1", "0"):
                egg_state.update({k: smash[k] for k in ("eggid", "paycash", "price", "stat") if k in smash})
            return dict(smash, result=smash.get("result", "success"))
        claim = dict(game.get("cashout", {}))
        if claim.get("result", "success") != "success":
            return claim
        answer = {"result": "success", "eggid": egg_state.get("eggid", 0), "paynum": claim.get("paynum", 0)}
        egg_state.update({"eggid": 0, "paycash": 0, "stat": 1})
        return answer

    def set_round(args):
        game = web.state("eggRound")
        game.clear()
        game.update({"on": True, "state": dict(args.get("state") or {}), "smashes": list(args.get("smashes") or []),
                     "cashout": dict(args.get("cashout") or {})})
        return {"ok": True}

    web.control("eggRound", set_round)

    for name in answers:
        egg(name)

    def days(request):
        return PERIODS.get(request.arg("type", ""), 0)

    @web.route("roomWeb", "ios/list/get_recharge_list.php")
    def recharge(request):
        scale = days(request)
        return gb_json([{"user_id": "900001", "pic": "http://127.0.0.1/avatar/900001.png", "nick_nm": "富豪甲",
                         "point": str(1000 * scale)},
                        {"user_id": 900002, "pic": "http://127.0.0.1/avatar/900002.png", "nick_nm": "富豪乙",
                         "point": str(500 * scale)}])

    @web.route("roomWeb", "ios/list/get_giftconsume_list.php")
    def gifts(request):
        scale = days(request)
        return gb_json([{"user_id": "900003", "pic": "http://127.0.0.1/avatar/900003.png", "nick_nm": "送礼王",
                         "point": str(800 * scale)}])

    @web.route("roomWeb", "ios/list/get_LoginTimes_list.php")
    def rooms(request):
        scale = days(request)
        return gb_json([{"hall_id": "10001", "LoginTimes": str(35 * scale), "pic": "http://127.0.0.1/pic/10001.jpg",
                         "name": "欢乐大厅"},
                        {"hall_id": 10002, "LoginTimes": 20 * scale, "pic": None, "name": "夜色 & 星光"}])


def pay_checks(web):
    web.role("client")
    default_record = {"total_room_fund": "1000", "can_receive_fund": "300", "today_new_fund": "20",
                      "today_may_receive": "10", "yesterday_online": "3600", "today_online": "1200",
                      "is_wage": "1", "is_receive": "0"}

    def wage_element(attributes):
        return "<wage " + " ".join(f'{key}="{html.escape(str(value), quote=True)}"'
                                   for key, value in attributes.items()) + "/>"

    @web.route("client", "chat/paychecks_v_3_xml.php")
    def paychecks(request):
        state = web.state("payChecks")
        with_wage = state.get("wage", True)
        record = dict(default_record, **state.get("record", {}))
        if request.arg("hall") is not None:
            wage = wage_element(record)
        else:
            claim = state.get("claim", {"recode": "1", "msg": "领取成功"})
            if str(claim.get("recode")) == "1":
                state["record"] = dict(state.get("record", {}), is_receive="1")
            wage = wage_element(claim)
        return text_response(f"<root>{wage if with_wage else ''}</root>", charset="gb18030", kind="xml")

    def configure(args):
        state = web.state("payChecks")
        state["wage"] = bool(args.get("wage", True))
        for key in ("record", "claim"):
            if isinstance(args.get(key), dict):
                state[key] = {str(k): str(v) for k, v in args[key].items()}
        return {"ok": True}

    web.control("payChecks", configure)


def read_rose_message(web, decipher, request):
    """The rose request's enciphered "msg" as JSON (None when unreadable), noted on the request."""
    try:
        pieces = [block.decode("utf-8") for block in decipher.base64_blocks(request.arg("msg", ""))]
        message = json.loads("".join(pieces))
    except (ValueError, binascii.Error, UnicodeDecodeError):
        request.note("roseMessage", None)
        return None
    request.note("rosePieces", pieces)
    request.note("roseMessage", message)
    expected = web.settings.get("spacePassword")
    if expected is not None:
        request.note("pwdValid", message.get("pwd") == md5_hex(expected))
    return message


def roses(web, decipher):
    web.role("rose")

    @web.route("rose", "fcgi-bin/QueryRoseRankingList.fcgi")
    def figures(request):
        return gb_json({"result": True, "top1": 999, "amount": 20, "cur": 5, "msg": "uid " + request.arg("uid", "")})

    @web.route("rose", "fcgi-bin/GiveRose.fcgi")
    def give(request):
        message = read_rose_message(web, decipher, request)
        if message is None:
            return gb_json({"result": False, "f_remain": 0, "msg": "无法解析"})
        return gb_json({"result": True, "f_remain": max(0, 20 - int(message.get("amount", 0))), "msg": "赠送成功"})

    @web.route("rose", "fcgi-bin/GrabTopRoseRank.fcgi")
    def grab(request):
        message = read_rose_message(web, decipher, request)
        if message is None:
            return gb_json({"result": False, "msg": "无法解析"})
        amount = int(message.get("amount", 0))
        return gb_json({"result": True, "top1": max(999, amount), "cur": amount, "amount": 20 - amount,
                        "msg": "竞价成功"})
