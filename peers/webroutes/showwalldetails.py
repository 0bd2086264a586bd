"""Show-wall details: the data sets behind photo and diary details, the photo pager, the
message board, followed users and the rose screens. Loaded after showwall.py, whose routes
for replies, album pages, diaries, follows and roses it replaces; the rest stays there.

Data set   POST /web/showwallDetails {} seeds (and resets) it:
             photo comment threads  aid "701" 0 comments, "710" 10, "723" 23
             diary comment threads  bid "d10" 10 comments; diaries "d9" (a backslash
                                    before "n" and runs of blank lines), "d10"
             comments and messages carry replies (reply_uid "0" and not) and
                                    <img src="..."> faces
             albums                 aid "a0", "a1", "a5", "a12" with that many photos; photo n
                                    of album "aS" is the picture host's /pictures/<10 S + n>.png
             board                  sid "900001": 10 messages
             follows                sid "900001": 45 users (every 4th without a space,
                                    every 5th without a room id); "900002": none
           Writing a reply (photo/blog replycmt, space/replymsg) stores reply_uid = the
           replier ("uid") and user_id/user_nick = the writer of the comment replied to.
Roses      QueryRoseRankingList.fcgi answers {"result", "top1", "amount", "cur", "msg"}
           from web.state("roses") (control roses {"top1", "amount", "cur", "result"});
           GiveRose.fcgi takes "amount" from the stock and answers "f_remain";
           GrabTopRoseRank.fcgi makes "amount" the current bid and answers "top1",
           "cur", "amount". Refusals and dropped requests: the "script" control.
"""

from .showwall import SUCCESS, USERS, Decipher, ago, gb_json, read_rose_message

FACE = '<img src="@faces/face01.gif">'
PEOPLE = [("900002", "阿杰"), ("900003", "小雨"), ("900004", "大熊"), ("900005", "晴天")]


def avatar(uid):
    return f"@photos/user/{uid}.png"


def comment(cid, n, reply=False):
    """The n-th comment of a thread: every third a reply, every second with a face."""
    writer = PEOPLE[n % len(PEOPLE)]
    replier = PEOPLE[(n + 1) % len(PEOPLE)]
    text = f"第{n}条评论" + (FACE if n % 2 == 0 else "")
    entry = {"cid": cid, "space_user_id": "900001", "space_user_nick": "小雪", "space_user_avatar": avatar("900001"),
             "user_id": writer[0], "user_nick": writer[1], "user_avatar": avatar(writer[0]),
             "reply_uid": "0", "reply_uid_nick": "", "reply_uid_avatar": "", "content": text,
             "comment_dt": ago(86400 - 300 * n)}
    if reply or n % 3 == 2:
        entry.update(reply_uid=replier[0], reply_uid_nick=replier[1], reply_uid_avatar=avatar(replier[0]))
    return entry


def board_message(mid, n):
    entry = comment(mid, n)
    entry["message_id"] = entry.pop("cid")
    entry["message"] = entry.pop("content")
    entry["publish_dt"] = entry.pop("comment_dt")
    entry["message_type"] = "0"
    return entry


def seed(web):
    space = web.state("space")
    space.clear()
    comments = {}
    for aid, size in (("701", 0), ("710", 10), ("723", 23)):
        comments["photo" + aid] = [comment(f"{aid}{n:03d}", n) for n in range(size)]
    comments["blogd10"] = [comment(f"910{n:03d}", n) for n in range(10)]
    space["comments"] = comments
    space["messages"] = [board_message(f"8{n:03d}", n) for n in range(10)]
    # The diaries' praise counts agree with their entries.
    space["counts"] = {"comment-id": 5000, "message-id": 6000, "praise:d9": 2, "praise:d10": 4}
    details = web.state("showwallDetails")
    details.clear()
    details["albums"] = {f"a{size}": [{"aid": f"a{size}", "pid": f"p{size}-{n}", "picture": 10 * size + n}
                                      for n in range(size)] for size in (0, 1, 5, 12)}
    details["diaries"] = {
        "d9": {"nick": "小雪", "content": "第一行\\n第二行\\n\\n\\n第三行\n\n\n\n\n\n第四行", "cnum": "0", "pnum": "2"},
        "d10": {"nick": "小雪", "content": "十条评论的日志", "cnum": "10", "pnum": "4"}}
    details["follows"] = {"900001": [
        {"uid": str(910000 + n), "nick": f"关注{n}", "avatar": avatar(910000 + n), "isspace": n % 4 != 3,
         "rid": "" if n % 5 == 4 else str(20000 + n)} for n in range(45)], "900002": []}
    return {"ok": True}


def register(web):
    decipher = Decipher()
    web.control("showwallDetails", lambda _args: seed(web))

    def ok(payload):
        return gb_json({"code": SUCCESS, "msg": payload})

    def page(entries, request):
        index = max(0, int(request.arg("idx", "0") or 0))
        count = max(0, int(request.arg("num", "10") or 0))
        return entries[index:index + count]

    def details():
        return web.state("showwallDetails")

    def space():
        store = web.state("space")
        store.setdefault("comments", {})
        store.setdefault("messages", [])
        store.setdefault("counts", {})
        return store

    def as_reply(entry, original, request):
        """The stored reply names the replier in reply_uid and the replied-to writer in user_*."""
        uid = request.arg("uid", "")
        replier = USERS.get(uid)
        if replier is None:
            account = web.book.known(uid) if uid.isdigit() else None
            replier = ({"nick": account.profile["nickname"], "avatar": f"@photos/user/{uid}.png"} if account
                       else {"nick": "访客", "avatar": ""})
        entry.update(user_id=original["user_id"], user_nick=original["user_nick"],
                     user_avatar=original["user_avatar"], reply_uid=request.arg("uid", ""),
                     reply_uid_nick=replier["nick"], reply_uid_avatar=replier["avatar"])

    def replied(kind, id_key):
        previous = web.routes[("space", f"m/Controller/{kind}/replycmt.php")]

        def handler(request):
            thread = space()["comments"].get(kind + request.arg(id_key, ""), [])
            original = next((c for c in thread if c["cid"] == request.arg("cid")), None)
            answer = previous(request)  # checks pws, stores the entry first in its thread
            thread = space()["comments"].get(kind + request.arg(id_key, ""), [])
            if original is not None and thread and thread[0] is not original \
                    and thread[0]["reply_uid"] == request.arg("cid"):
                as_reply(thread[0], original, request)
            return answer
        web.route("space", f"m/Controller/{kind}/replycmt.php", handler)

    replied("photo", "aid")
    replied("blog", "bid")

    board_reply = web.routes.get(("space", "m/Controller/space/replymsg.php"))

    def reply_message(request):
        board = space()["messages"]
        original = next((m for m in board if m["message_id"] == request.arg("mid")), None)
        answer = board_reply(request)
        if original is not None and board and board[0] is not original and board[0]["reply_uid"] == request.arg("mid"):
            as_reply(board[0], original, request)
        return answer
    web.route("space", "m/Controller/space/replymsg.php", reply_message)

    album_page = web.routes.get(("space", "m/Controller/photo/photosofalbum.php"))

    def album(request):
        albums = details().get("albums", {})
        if request.arg("aid") not in albums:
            return album_page(request)
        host = next((v for k, v in request.headers if k.lower() == "host"), "127.0.0.1")
        return ok({"photos": [{"aid": p["aid"], "pid": p["pid"], "photo_path": f"http://{host}/pictures/{p['picture']}.png"}
                              for p in page(albums[request.arg("aid")], request)]})
    web.route("space", "m/Controller/photo/photosofalbum.php", album)

    diary_detail = web.routes.get(("space", "m/Controller/blog/detail.php"))

    def diary(request):
        entry = details().get("diaries", {}).get(request.arg("bid"))
        return ok(dict(entry)) if entry is not None else diary_detail(request)
    web.route("space", "m/Controller/blog/detail.php", diary)

    follows_page = web.routes.get(("space", "m/Controller/user/follows.php"))

    def follows(request):
        lists = details().get("follows", {})
        if request.arg("sid") not in lists:
            return follows_page(request)
        return ok({"follows": page(lists[request.arg("sid")], request), "sid": request.arg("sid")})
    web.route("space", "m/Controller/user/follows.php", follows)

    def roses():
        store = web.state("roses")
        for key, value in (("top1", 999), ("amount", 20), ("cur", 5), ("result", True)):
            store.setdefault(key, value)
        return store

    def set_roses(args):
        store = roses()
        store.update({k: args[k] for k in ("top1", "amount", "cur", "result") if k in args})
        return dict(store)
    web.control("roses", set_roses)

    def figures(_request):
        store = roses()
        return gb_json({"result": bool(store["result"]), "top1": store["top1"], "amount": store["amount"],
                        "cur": store["cur"], "msg": "" if store["result"] else "查询失败"})
    web.route("rose", "fcgi-bin/QueryRoseRankingList.fcgi", figures)

    def give(request):
        message = read_rose_message(web, decipher, request)
        store = roses()
        if message is None:
            return gb_json({"result": False, "f_remain": store["amount"], "msg": "无法解析"})
        amount = int(message.get("amount", 0))
        if amount <= 0 or amount > store["amount"]:
            return gb_json({"result": False, "f_remain": store["amount"], "msg": "玫瑰不足"})
        store["amount"] -= amount
        return gb_json({"result": True, "f_remain": store["amount"], "msg": "赠送成功"})
    web.route("rose", "fcgi-bin/GiveRose.fcgi", give)

    def grab(request):
        message = read_rose_message(web, decipher, request)
        store = roses()
        if message is None:
            return gb_json({"result": False, "msg": "无法解析"})
        store["cur"] = int(message.get("amount", 0))
        store["top1"] = max(store["top1"], store["cur"])
        return gb_json({"result": True, "top1": store["top1"], "cur": store["cur"], "amount": store["amount"],
                        "msg": "竞价成功"})
    web.route("rose", "fcgi-bin/GrabTopRoseRank.fcgi", grab)
