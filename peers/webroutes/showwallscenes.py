"""Show-wall scenes: a ranking of any size and the rich personal spaces of its users.

The routes of ``showwall`` keep answering for their own users; this module puts itself in
front of them for the ranking and for users whose id starts with "95" (and falls back to
the earlier handler for everyone else):

Ranking     GET /portal/html/rankingNewMessage.json, after control showWallRanking
            {"count": n} (0 to 120; {"count": null} restores the earlier ranking):
            period "27", users 950001 + i ("秀星<i+1>"), photo
            http://<host>/space/showwall/photo/<uid>.png, roses 10000 - 10 i, every place
            with a space except place 2 (950002).
Spaces      user/show: "950001" is an anchor (utype 1) with 12 fans and 3 likes, the
            others plain users; "isfollow"/"ispraised" follow what this user asked before.
            photo/photos: 25 photos for 950001, 23 for 950003, 24 for the others.
            space/dynamics: for 950001 six entries: diaries of one short line and of a
            long text, uploads of 1, 2, 4 and 12 photos (praises "7", the first upload
            praised already); others none.
            space/visitors: 31 for 950001 (950003 first, with a space; the second without),
            7 for 950003.
            user/create, user/cancel: {"num": fans after the change}; user/praise:
            {"num": likes after it}; photo/praise, blog/praise of an entry: {"num": its
            praises after it}. A user's like or praise counts once: a repeated one answers
            the number as it stands. Changing requests check "pws" as the earlier routes do
            ("A00010").
Anchors     GET /space/interface/getUser.php?uid=950001 -> {"result": true}; other 95 ids
            false.
Pictures    GET /space/showwall/photo/<name>.png -> a drawn 240 x 180 photo (PNG).
"""
from .. import imagery
from .showwall import SUCCESS, ago, gb_json
from ..web import bytes_response

ANCHOR = "950001"
NO_SPACE = "950002"
FIRST_VISITOR = "950003"
PHOTO_COUNTS = {ANCHOR: 25, FIRST_VISITOR: 23}
VISITOR_COUNTS = {ANCHOR: 31, FIRST_VISITOR: 7}
LONG_DIARY = "今天的直播很开心，" * 30


def ours(uid):
    return uid.startswith("95")


def nick(uid):
    return f"秀星{int(uid) - 950000}"


def picture(host, name):
    return f"http://{host}/space/showwall/photo/{name}.png"


def host_of(request):
    return next((v for k, v in request.headers if k.lower() == "host"), "127.0.0.1")


def ranking_of(count, host):
    info = []
    for i in range(count):
        uid = str(950001 + i)
        info.append({"user_id": uid, "photo_path": picture(host, uid), "state": uid != NO_SPACE,
                     "rose_amount": str(10000 - 10 * i), "user_nick": nick(uid)})
    return {"period": "27", "info": info}


def photos_of(uid, host):
    return [{"aid": f"{uid}-a", "pid": f"{uid}-p{n}", "photo_path": picture(host, f"{uid}-p{n}"),
             "upload_dt": ago(3600 * (30 - n))} for n in range(PHOTO_COUNTS.get(uid, 24))]


def dynamics_of(uid, host):
    if uid != ANCHOR:
        return []

    def upload(count, ident, praised=False):
        return {"type": 2, "id": ident, "time": ago(3300), "cnum": "0", "pnum": "7", "ispraised": praised,
                "content": [{"aid": f"{uid}-a", "pid": f"{ident}-{n}", "url": picture(host, f"{ident}-{n}")}
                            for n in range(count)]}
    return [{"type": 1, "id": f"{uid}-d1", "content": "今天开播啦", "time": ago(3500), "cnum": "12",
             "pnum": "7", "ispraised": False},
            {"type": 1, "id": f"{uid}-d2", "content": LONG_DIARY, "time": ago(3400), "cnum": "0", "pnum": "0",
             "ispraised": False},
            upload(1, f"{uid}-u1", praised=True), upload(2, f"{uid}-u2"), upload(4, f"{uid}-u4"),
            upload(12, f"{uid}-u12")]


def visitors_of(uid, host):
    out = []
    for n in range(VISITOR_COUNTS.get(uid, 0)):
        vid = FIRST_VISITOR if n == 0 else str(950100 + n)
        out.append({"uid": vid, "nick": nick(vid), "avatar": picture(host, "v" + vid),
                    "isspace": "0" if n == 1 else "1"})
    return out


def page(entries, request):
    index = max(0, int(request.arg("idx", "0") or 0))
    count = max(0, int(request.arg("num", "10") or 0))
    return entries[index:index + count]


def register(web):
    def state():
        store = web.state("showWallScenes")
        store.setdefault("follows", set())
        store.setdefault("likes", set())
        store.setdefault("praises", {})
        store.setdefault("praised", set())  # (entry, user)
        return store

    def ok(payload):
        return gb_json({"code": SUCCESS, "msg": payload})

    def in_front(role, path, handler, key="sid"):
        earlier = web.routes.get((role, path))

        def answer(request):
            if ours(request.arg(key, "") or "") or earlier is None:
                return handler(request)
            return earlier(request)
        web.route(role, path, answer)

    def checked(path, handler):
        """Changing requests: the earlier route's password check first."""
        earlier = web.routes.get(("space", "m/Controller/" + path))

        def answer(request):
            refused = earlier(request) if earlier is not None else None
            if refused is not None and getattr(refused, "body", b"").find(b'"A00010"') >= 0:
                return refused
            return handler(request)
        return answer

    def space(path, handler, key="sid", changes=False):
        in_front("space", "m/Controller/" + path, checked(path, handler) if changes else handler, key)

    def fans(sid):
        base = 12 if sid == ANCHOR else 2
        return base + sum(1 for (_, s) in state()["follows"] if s == sid)

    def likes(sid):
        base = 3 if sid == ANCHOR else 0
        return base + sum(1 for (_, s) in state()["likes"] if s == sid)

    def profile(request):
        sid, uid = request.arg("sid"), request.arg("uid", "")
        return ok({"sid": sid, "nick": nick(sid), "signature": f"{nick(sid)}的签名",
                   "avatar": picture(host_of(request), "a" + sid),
                   "isfollow": "1" if (uid, sid) in state()["follows"] else "0", "fans": str(fans(sid)),
                   "ispraised": "1" if (uid, sid) in state()["likes"] else "0", "isspace": "1",
                   "pnum": str(likes(sid)), "rid": "10001" if sid == ANCHOR else "",
                   "utype": "1" if sid == ANCHOR else "0"})

    def listed(key, source):
        def handler(request):
            return ok({key: page(source(request.arg("sid"), host_of(request)), request), "sid": request.arg("sid")})
        return handler

    def follow(request):
        state()["follows"].add((request.arg("uid", ""), request.arg("sid")))
        return ok({"num": fans(request.arg("sid"))})

    def unfollow(request):
        state()["follows"].discard((request.arg("uid", ""), request.arg("sid")))
        return ok({"num": fans(request.arg("sid"))})

    def like(request):
        state()["likes"].add((request.arg("uid", ""), request.arg("sid")))
        return ok({"num": likes(request.arg("sid"))})

    def praise(key):
        def handler(request):
            ident, uid = request.arg(key, ""), request.arg("uid", "")
            store = state()
            praises = store["praises"]
            if (ident, uid) not in store["praised"]:
                store["praised"].add((ident, uid))
                praises[ident] = praises.get(ident, 7) + 1
            return ok({"num": str(praises.get(ident, 7))})
        return handler

    space("user/show.php", profile)
    space("photo/photos.php", listed("photos", photos_of))
    space("space/dynamics.php", listed("dynamics", dynamics_of))
    space("space/visitors.php", listed("visitors", visitors_of))
    space("user/create.php", follow, changes=True)
    space("user/cancel.php", unfollow, changes=True)
    space("user/praise.php", like, changes=True)
    space("photo/praise.php", praise("aid"), key="aid", changes=True)
    space("blog/praise.php", praise("bid"), key="bid", changes=True)

    def is_anchor(request):
        return gb_json({"result": request.arg("uid") == ANCHOR})
    in_front("space", "interface/getUser.php", is_anchor, key="uid")

    earlier_ranking = web.routes.get(("portal", "html/rankingNewMessage.json"))

    def ranking(request):
        count = web.state("showWallScenes").get("ranking")
        if count is None and earlier_ranking is not None:
            return earlier_ranking(request)
        return gb_json(ranking_of(count or 0, host_of(request)))
    web.route("portal", "html/rankingNewMessage.json", ranking)

    @web.route("space", "showwall/photo/*")
    def photo(request):
        name = request.path.rsplit("/", 1)[-1].rsplit(".", 1)[0][:40]
        data, kind = imagery.GALLERY.png(("showwall", name), lambda: imagery.scenery(("showwall", name), name[-6:]))
        return bytes_response(data, kind)

    def set_ranking(args):
        count = args.get("count")
        if count is not None:
            count = max(0, min(120, int(count)))
        web.state("showWallScenes")["ranking"] = count
        return {"count": count}
    web.control("showWallRanking", set_ranking)
