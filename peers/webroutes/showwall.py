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
            An unknown space user answers code "A00002". The entries' "cnum" and "pnum" (in
            space/dynamics and blog/detail) count their comment threads (blog/comments, an
            upload's photo/comments) and praises as they stand; the threads start as long
            as the entries first say. A space's likes (user/praise) count on from the
            "pnum" its profile first shows; user/show gives them as they stand, with
            "ispraised" "1" for a viewer who has liked it. A user's like of a space, a diary
            or a photo counts once: a repeated one answers the count as it stands.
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
                cash-out answers the grade and "paynum" and starts a new egg. Unscripted,
                each user has an egg of grade 0 to 10 (maxegg 10): the state answers
                {"result": "success", eggid, stat, price, paycash, maxegg}; a smash costs
                "price" Zu of the account (stat -2 when the balance is short) and raises
                the egg (stat 1) or knocks it down a grade (stat 0); a cash-out credits
                "paycash" to the account, answers {"result": "success", eggid, paynum}
                and starts a new egg; every answer also carries user_id and roomid.
            GET /roomWeb/ios/list/get_recharge_list.php?type=day|week|month|year,
                get_giftconsume_list.php, get_LoginTimes_list.php -> JSON arrays (the second
                room of the login-times list has a null "pic").
Pay checks  GET /client/chat/paychecks_v_3_xml.php?hall=&user= -> <root><wage ../></root>;
            ?hid=&uid=&recive=1 -> <root><wage recode msg/></root> (GB18030 XML); control
            payChecks {"wage": false} answers both without a wage element; {"record": {..}}
            replaces attributes of the salary record, {"claim": {"recode", "msg"}} the
            claim's answer. A granted claim marks the record claimed and credits the
            record's "today_may_receive" Zu to the account of "uid"; unscripted, a claim
            on a record without a wage or already claimed is refused (recode "0"). The
            online times are hours of a day (0 to 24).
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
import random
import re
import struct
import time
import urllib.parse
import zlib

from Cryptodome.PublicKey import RSA

from ..web import bytes_response, md5_hex, text_response

# Dates of the spaces' entries, photos and comments lie this near before the service started.
STARTED = int(time.time())


def ago(seconds):
    """The text of the time `seconds` before the service started."""
    return str(STARTED - int(seconds))

KEY_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "keys",
                        "pubkeynew-private.pem")
SUCCESS = "A00006"

# Addresses below are written "@photos/<path>" (or "@faces/<name>"): every answer of these
# routes names them on this service's roots (resolve()).
USERS = {
    "900001": {"nick": "小雪", "signature": "每晚八点见", "avatar": "@photos/user/900001.png",
               "fans": "12", "pnum": "3", "rid": "10001", "utype": "1", "isspace": "1"},
    "900002": {"nick": "阿杰", "signature": "", "avatar": "@photos/user/900002.png",
               "fans": "2", "pnum": "0", "rid": "0", "utype": "0", "isspace": "0"},
    "900003": {"nick": "小雨", "signature": "下雨天听歌", "avatar": "@photos/user/900003.png",
               "fans": "1", "pnum": "2", "rid": "10004", "utype": "0", "isspace": "1"},
}
# The anchor's space: one album of five photos.
ALBUM = "501"
PHOTOS = [{"aid": ALBUM, "pid": f"60{n}", "photo_path": f"@photos/space/60{n}.jpg",
           "upload_dt": ago(86400 * (6 - n))} for n in range(1, 6)]
PHOTO_OWNERS = {ALBUM: "900001"}
DYNAMICS = [
    {"type": 1, "id": "d1", "content": "今天开播啦", "time": ago(10800), "cnum": "2", "pnum": "5",
     "ispraised": False},
    {"type": 2, "id": "d2", "content": [{"aid": ALBUM, "pid": "601", "url": "@photos/space/601.jpg"},
                                        {"aid": ALBUM, "pid": "602", "url": "@photos/space/602.jpg"}],
     "time": ago(10700), "cnum": "0", "pnum": "1", "ispraised": True},
    {"type": 3, "id": "d3", "content": {"gift": "玫瑰"}, "time": ago(10600), "cnum": "1", "pnum": "0",
     "ispraised": False},
]
VISITORS = [{"uid": "900002", "nick": "阿杰", "avatar": "@photos/user/900002.png", "isspace": "0"},
            {"uid": "900003", "nick": "小雨", "avatar": "@photos/user/900003.png", "isspace": "1"}]
FOLLOWS = [{"uid": "900003", "nick": "小雨", "avatar": "@photos/user/900003.png", "isspace": True,
            "rid": "10004"}]
RANKING = {"period": "15", "info": [
    {"user_id": "900001", "photo_path": "@photos/space/601.jpg", "state": True, "rose_amount": "999",
     "user_nick": "小雪"},
    {"user_id": "900003", "photo_path": "@photos/space/603.jpg", "state": False, "rose_amount": "88",
     "user_nick": "小雨"}]}
PERIODS = {"day": 1, "week": 7, "month": 30, "year": 365}
# The egg game when no round is scripted: grades 0 to 10, what a smash costs at each grade,
# what the egg is worth and the chance that a smash raises it.
EGG_TOP = 10
EGG_PRICES = [10 + 5 * grade for grade in range(EGG_TOP + 1)]
EGG_VALUES = [0] + [20 * 2 ** grade for grade in range(EGG_TOP)]
EGG_RAISE = [0.8 - 0.05 * grade for grade in range(EGG_TOP + 1)]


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


PLACEHOLDER = re.compile(r"@(photos|faces)/")
_roots = {"photos": "", "faces": ""}


def resolve(value):
    """The value with its "@photos/" and "@faces/" addresses on this service's roots."""
    if isinstance(value, str):
        return PLACEHOLDER.sub(lambda m: _roots[m.group(1)], value) if "@" in value else value
    if isinstance(value, list):
        return [resolve(v) for v in value]
    if isinstance(value, dict):
        return {k: resolve(v) for k, v in value.items()}
    return value


def gb_json(value):
    return text_response(json.dumps(resolve(value), ensure_ascii=False), charset="gb18030", kind="json")


def register(web):
    decipher = Decipher()

    def roots():
        found = web.addresses()[0]["roots"]
        return {"photos": found["photos"], "faces": found["faces"] + "face/"}

    class Roots(dict):
        """The roots, read from the web listener on first use (it starts after registration)."""
        def __missing__(self, key):
            self.update(roots())
            return dict.__getitem__(self, key)
    global _roots
    _roots = Roots()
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
        if "comments" not in store:
            store["comments"] = first_threads()
        if "counts" not in store:
            store["counts"] = {"praise:" + entry["id"]: int(entry["pnum"]) for entry in DYNAMICS}
        store.setdefault("likes", set())  # (what was liked, by whom)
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

    def like_once(what, uid):
        """A user's like of `what` counts once; the count as it stands after it."""
        store = state()
        if (what, uid) not in store["likes"]:
            store["likes"].add((what, uid))
            bump(what)
        return store["counts"].get(what, 0)

    def space_likes(sid, user):
        """The likes of a space: those its profile first shows (none for an unknown one) and since."""
        return (int(user["pnum"]) if user else 0) + state()["counts"].get("space-praise:" + sid, 0)

    def route(path, handler, changes=False):
        web.route("space", "m/Controller/" + path, changing(handler) if changes else handler)

    def space_user(sid):
        """The space of a user: the fixed ones above, else any account the service knows."""
        sid = str(sid or "")
        followers = sum(1 for other in list(web.book.accounts.values()) if sid in other.follows)
        if sid in USERS:
            user = dict(USERS[sid])
            user["fans"] = str(int(user["fans"]) + followers)  # its fans of old and the accounts since
            return user
        account = web.book.known(sid) if sid.isdigit() else None
        if account is None:
            return None
        return {"nick": account.profile["nickname"], "signature": account.profile["introduction"],
                "avatar": f"@photos/user/{sid}.png", "fans": str(followers), "pnum": "0",
                "rid": str(account.anchor_room), "utype": "1" if account.anchor_room else "0", "isspace": "1"}

    def owner(request):
        return space_user(request.arg("sid", ""))

    def profile(request):
        user = owner(request)
        if user is None:
            return refused("A00002", "用户不存在")
        sid, uid = request.arg("sid", ""), request.arg("uid", "")
        viewer = web.book.known(uid)
        following = "1" if viewer is not None and sid in viewer.follows else "0"
        praised = "1" if uid and ("space-praise:" + sid, uid) in state()["likes"] else "0"
        return ok(dict(user, sid=sid, isfollow=following, ispraised=praised, pnum=str(space_likes(sid, user))))

    def listed(key, entries):
        def handler(request):
            if owner(request) is None:
                return refused("A00002", "用户不存在")
            found = entries(request.arg("sid", "")) if callable(entries) else entries
            return ok({key: page(found, request), "sid": request.arg("sid")})
        return handler

    def like_space(request):
        sid = request.arg("sid", "")
        like_once("space-praise:" + sid, request.arg("uid", ""))
        return ok({"num": space_likes(sid, space_user(sid))})

    def follow(adding):
        def handler(request):
            sid = request.arg("sid", "")
            viewer = web.book.get(request.arg("uid", ""))
            if viewer is not None and space_user(sid) is not None:
                (viewer.follows.add if adding else viewer.follows.discard)(sid)
            user = space_user(sid)
            return ok({"num": int(user["fans"]) if user else 0})
        return handler

    def follows_of(sid):
        account = web.book.known(sid) if sid.isdigit() else None
        followed = []
        for other in sorted(account.follows) if account else []:
            user = space_user(other)
            if user is not None:
                followed.append({"uid": other, "nick": user["nick"], "avatar": user["avatar"], "isspace": True,
                                 "rid": user["rid"] if user["rid"] != "0" else ""})
        return followed + (FOLLOWS if sid == "900001" else [])

    def person(uid):
        """(nick, avatar) of a writer."""
        uid = str(uid or "")
        if uid in USERS:
            return USERS[uid]["nick"], USERS[uid]["avatar"]
        account = web.book.known(uid) if uid.isdigit() else None
        if account is None:
            return "访客", ""
        return account.profile["nickname"], f"@photos/user/{uid}.png"

    def message_entry(request, mid, text):
        nick, avatar = person(request.arg("uid", ""))
        owner_nick, owner_avatar = person(request.arg("sid", ""))
        return {"message_id": mid, "space_user_id": request.arg("sid", ""), "space_user_nick": owner_nick,
                "space_user_avatar": owner_avatar, "user_id": request.arg("uid", ""),
                "user_nick": nick, "user_avatar": avatar, "reply_uid": "0",
                "reply_uid_nick": "", "reply_uid_avatar": "", "message": text,
                "message_type": request.arg("type", "0"), "publish_dt": str(int(time.time()))}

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
            nick, avatar = person(request.arg("uid", ""))
            # the photo's or diary's owner is the one spoken to
            space = owner_of(kind, request.arg(id_key, ""))
            space_nick, space_avatar = person(space)
            # "c" arrives percent-escaped (UTF-8) inside the form value
            text = urllib.parse.unquote(request.arg("c", ""))
            request.note("comment", text)
            entry = {"cid": cid, "space_user_id": space, "space_user_nick": space_nick if space else "",
                     "space_user_avatar": space_avatar if space else "",
                     "user_id": request.arg("uid", ""), "user_nick": nick, "user_avatar": avatar,
                     "reply_uid": reply_to, "reply_uid_nick": "", "reply_uid_avatar": "", "content": text,
                     "comment_dt": str(int(time.time()))}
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
            return ok({"num": like_once("praise:" + request.arg(id_key, ""), request.arg("uid", ""))})

        route(kind + "/comments.php", listing)
        route(kind + "/praise.php", praise, changes=True)
        route(kind + "/leavecmt.php", leave, changes=True)
        route(kind + "/delcmt.php", delete, changes=True)
        route(kind + "/replycmt.php", reply, changes=True)

    def album(request):
        aid = request.arg("aid", "")
        owner_id = owner_of("photo", aid)
        photos = [p for p in photos_of(owner_id) if p["aid"] == aid] if owner_id else []
        return ok({"photos": [{k: p[k] for k in ("aid", "pid", "photo_path")}
                              for p in page(photos or PHOTOS, request)]})

    def diary(request):
        entry = next((d for d in dynamics_now() if d["id"] == request.arg("bid")), None)
        if entry is None:
            return refused("A00004", "日志不存在")
        return ok({"nick": USERS["900001"]["nick"], "content": json.dumps(entry["content"], ensure_ascii=False)
                   if not isinstance(entry["content"], str) else entry["content"],
                   "cnum": entry["cnum"], "pnum": entry["pnum"]})

    def thread_key(entry):
        """Where an entry's comments are kept: an upload's under its photo thread."""
        return ("photo" if entry["type"] == 2 else "blog") + entry["id"]

    def first_threads():
        """Threads of the anchor's entries as long as the entries first say."""
        threads = {}
        writers = ["900002", "900003"]
        for entry in DYNAMICS:
            thread = []
            for n in range(int(entry["cnum"])):
                writer = writers[n % len(writers)]
                thread.append({"cid": f"{entry['id']}-{n + 1}", "space_user_id": "900001",
                               "space_user_nick": USERS["900001"]["nick"],
                               "space_user_avatar": USERS["900001"]["avatar"], "user_id": writer,
                               "user_nick": USERS[writer]["nick"], "user_avatar": USERS[writer]["avatar"],
                               "reply_uid": "0", "reply_uid_nick": "", "reply_uid_avatar": "",
                               "content": "加油！" if n % 2 == 0 else "好听", "comment_dt": ago(3600 - 60 * n)})
            threads[thread_key(entry)] = thread
        return threads

    def dynamics_now(_sid=None):
        """The entries with the counts of their threads and praises as they stand."""
        store = state()
        return [dict(entry, cnum=str(len(store["comments"].get(thread_key(entry), []))),
                     pnum=str(store["counts"].get("praise:" + entry["id"], 0))) for entry in DYNAMICS]

    def photos_of(sid):
        if sid == "900001":
            return PHOTOS
        if space_user(sid) is None:
            return []
        count = 3 + int(sid) % 6
        return [{"aid": f"{sid}1", "pid": f"{sid}-{n}", "photo_path": f"@photos/space/{sid}-{n}.jpg",
                 "upload_dt": ago(86400 * (count + 1 - n))} for n in range(1, count + 1)]

    def owner_of(kind, ident):
        """The space a photo album or a diary belongs to ("" when unknown)."""
        if kind == "photo":
            if ident in PHOTO_OWNERS:
                return PHOTO_OWNERS[ident]
            return ident[:-1] if ident.endswith("1") and ident[:-1].isdigit() and space_user(ident[:-1]) else ""
        return "900001" if any(d["id"] == ident for d in DYNAMICS) else ""

    route("user/show.php", profile)
    route("photo/photos.php", listed("photos", photos_of))
    route("space/dynamics.php", listed("dynamics", dynamics_now))
    route("space/visitors.php", listed("visitors", VISITORS))
    route("user/create.php", follow(True), changes=True)
    route("user/cancel.php", follow(False), changes=True)
    route("user/follows.php", listed("follows", follows_of))
    route("user/praise.php", like_space, changes=True)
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
            answer = played(name, request.arg("user_id", ""))
            return gb_json(dict(answer, user_id=request.arg("user_id"), roomid=request.arg("roomid")))
        web.route("roomWeb", "eggmobile/" + name, handler)

    def played(name, user_id):
        """The standing game: each user's egg, paid from the account's balance."""
        eggs = web.state("eggs")
        egg_state = eggs.setdefault(user_id, {"eggid": 0, "stat": 1, "paycash": 0})
        grade = egg_state["eggid"]
        price = EGG_PRICES[grade]
        state_answer = {"result": "success", "eggid": grade, "stat": egg_state["stat"], "price": price,
                        "paycash": egg_state["paycash"], "maxegg": EGG_TOP}
        if name == "get_useregg.php":
            return state_answer
        if name == "egg_check.php":
            paid, _ = web.book.debit(user_id, price, "egg")
            if not paid:
                return dict(state_answer, stat=-2)
            rng = web.state("eggRandom").setdefault("rng", random.Random("eggs"))
            raised = grade < EGG_TOP and rng.random() < EGG_RAISE[grade]
            grade = grade + 1 if raised else max(0, grade - 1)
            egg_state.update(eggid=grade, stat=1 if raised else 0, paycash=EGG_VALUES[grade])
            return dict(state_answer, eggid=grade, stat=egg_state["stat"], price=EGG_PRICES[grade],
                        paycash=egg_state["paycash"])
        paid_out = egg_state["paycash"]
        if grade == 0 or paid_out <= 0:
            return {"result": "fail", "msg": "没有可以收获的奖励"}
        web.book.credit(user_id, paid_out, "egg")
        egg_state.update(eggid=0, stat=1, paycash=0)
        return {"result": "success", "eggid": grade, "paynum": paid_out}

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

    for name in ("get_useregg.php", "egg_check.php", "get_paycash.php"):
        egg(name)

    def days(request):
        return PERIODS.get(request.arg("type", ""), 0)

    @web.route("roomWeb", "ios/list/get_recharge_list.php")
    def recharge(request):
        scale = days(request)
        return gb_json([{"user_id": "900001", "pic": "@photos/user/900001.png", "nick_nm": "富豪甲",
                         "point": str(1000 * scale)},
                        {"user_id": 900002, "pic": "@photos/user/900002.png", "nick_nm": "富豪乙",
                         "point": str(500 * scale)}])

    @web.route("roomWeb", "ios/list/get_giftconsume_list.php")
    def gifts(request):
        scale = days(request)
        return gb_json([{"user_id": "900003", "pic": "@photos/user/900003.png", "nick_nm": "送礼王",
                         "point": str(800 * scale)}])

    @web.route("roomWeb", "ios/list/get_LoginTimes_list.php")
    def rooms(request):
        scale = days(request)
        return gb_json([{"hall_id": "10001", "LoginTimes": str(35 * scale), "pic": "@photos/room/10001.jpg",
                         "name": "欢乐大厅"},
                        {"hall_id": 10002, "LoginTimes": 20 * scale, "pic": None, "name": "夜色 & 星光"}])


def pay_checks(web):
    web.role("client")
    default_record = {"total_room_fund": "1000", "can_receive_fund": "300", "today_new_fund": "20",
                      "today_may_receive": "10", "yesterday_online": "6", "today_online": "2",
                      "is_wage": "1", "is_receive": "0"}

    def wage_element(attributes):
        return "<wage " + " ".join(f'{key}="{html.escape(str(value), quote=True)}"'
                                   for key, value in attributes.items()) + "/>"

    def unscripted_claim(record):
        if record.get("is_wage") != "1":
            return {"recode": "0", "msg": "您没有工资可领取"}
        if record.get("is_receive") != "0":
            return {"recode": "0", "msg": "今日工资已领取"}
        return {"recode": "1", "msg": "领取成功"}

    @web.route("client", "chat/paychecks_v_3_xml.php")
    def paychecks(request):
        state = web.state("payChecks")
        with_wage = state.get("wage", True)
        record = dict(default_record, **state.get("record", {}))
        if not with_wage:
            wage = ""
        elif request.arg("hall") is not None:
            wage = wage_element(record)
        else:
            claim = state["claim"] if "claim" in state else unscripted_claim(record)
            if str(claim.get("recode")) == "1":
                state["record"] = dict(state.get("record", {}), is_receive="1")
                amount = record.get("today_may_receive", "")
                if re.fullmatch(r"[0-9]{1,9}", amount):
                    web.book.credit(request.arg("uid", ""), int(amount), "salary")
            wage = wage_element(claim)
        return text_response(f"<root>{wage}</root>", charset="gb18030", kind="xml")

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
