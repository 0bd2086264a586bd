"""Directory services: rooms and their addresses, media addresses, room information, the
carrier, anchors, the update text, static files, the word-list file and the web recharge page.

Rooms       GET /roomList/fcgi-bin/get_listinfo.fcgi?p_id=12&ver=0.0.0.0 + one selector, XML
            (GB18030, declared):
              &room_id=<id>      <root><addr_info name=..><addr/><port/><property/></addr_info>
                                 </root>; the address is the chat-room server's; an unknown
                                 room answers <root/>
              &search_name=<gb>  <root><find_room><hall id name usercount port ip pic
                                 property/>..</find_room></root>: rooms whose name contains
                                 the text (GB18030 escapes; an empty text finds nothing)
              &search_id=<id>    the same for one id
              &guess=<id>        <root><guess><hall ../>..</guess></root>: the other rooms
              &top=<n>           <root><top><hall ../>..</top></root>: the n fullest rooms
              (none)             <root><table_list_index><service><node id name order icon
                                 usercount/>..</service></table_list_index></root>
              &peak=<ids>        <root><node id><hall ../>..</node>..</root>
              &node_id=<id>      <root><dynamic_node id><room_node id name usercount
                                 max_users><pic>url</pic></room_node>..</dynamic_node></root>
              &get_node_users=<id> <root><node_users><node id><room_node id usercount/>..
                                 </node></node_users></root>
            control rooms {"rooms": [{"id", "name", "usercount", "property", "pic"}, ..]}
            replaces the data set.
Media       GET /mediaAddress/fcgi_bin/get_multavs_crs_info.fcgi?id=<room> -> key=value lines
            (GB18030): "name", "ip", "port" of the room's media server (the service's first).
Room info   GET /roomInfo/fcgi_bin/get_hall_info.fcgi?id=<room> -> key=value lines (UTF-8).
Carrier     GET /carrier/cgi-bin/query_isp.fcgi -> "isp_nu=<digit>" (GB18030); control
            carrier {"isp": n}.
Anchors     POST /anchor/fcgi_bin/<service> (UTF-8 JSON; ids and counts of some entries are
            texts, of others numbers):
              get_anchor_class.fcgi (ver, pid)                 class list
              get_anchors_info.fcgi (ver, pid, class_id, index, max)
                  {"class_id", "anchors": [{"id", "nk", "photo": {"url"}, "people", "mic",
                  "hallid", "is_recom"}]}
              search_anchors.fcgi (key, index, max)            anchors whose nick holds key
              check_anchor_state.fcgi (id_list "[1,2]")        the online ones: id, mic, hallid
              get_anchor_bookmarker.fcgi (ac, uid)             the user's bookmarks
              op_anchor_bookmarker.fcgi (ac, optype, uid, aid) add/del a bookmark:
                  {"error_code": 1, "error", "uid", "optype", "aid", "mic_num", "hall_id",
                  "name", "pic": {"url"}}; an unknown anchor answers error_code 0
              get_hot_words.fcgi (body "type=hall|anchor")     a list of words
            control hallDirectory {} replaces the classes, anchors and activities with the
            hall's data set (HALL_CLASSES, hall_anchors(), hall_activities()): three
            classes whose display order differs from their order in the list, 25 anchors in
            the class shown first (some live in the rooms of the room list, some with room
            0), and activities on the service's own domain, elsewhere and without a picture.
Update      GET /update/cgi-bin/get_update_info.fcgi?p_id=12&ver=<v> -> key=value lines
            (GB18030): update_ver, update_type, wnd_detail; control update {"update_ver",
            "update_type", "wnd_detail"}.
Static      GET /staticFiles/xml/iphone_recommend_app.xml, /staticFiles/xml/client_event_12.json
            (pictures on the "photos" role, pages on the main site: every address absolute),
            /staticFiles/xml/recommend_hall_12.json.
Word list   GET /wordFile/kq_interface/down_policy/Word_410.kqw: a word-list file of the words
            web.settings["wordList"] (default WORDS), each record a Blowfish packet.
Popular     GET /popularAnchor/fcgi_bin/get_hot_anchors.fcgi?product=12&role=10 -> JSON list.
Recharge    POST /recharge/apppay.php (the order body); recorded with "expectedSign" (MD5 of
            userid, web.settings["rechargeSalt"] and username) and "signatureValid". Answer:
            the wireless recharge page (UTF-8 HTML). With a valid sign it shows the order and
            links on the pay role's pages (link i has id "link<i>" and covers x 10-310,
            y 60 + 60 i to 110 + 60 i): phonepay.php?result=succ, =fail, =error,
            wiresucc.php and wiresucc.php?order=<order>; else "签名错误" and no links. A tap on
            the first link pays first: the page POSTs the pay role's paid.php?order=<order>,
            which credits the order's points to the account once, the order's money (yuan)
            as paid (the push server tells the client), then goes to the result page. An
            order whose user, money or points are not ASCII digits pays nothing.
"""
import html
import json
import re
import struct
import urllib.parse
from xml.sax.saxutils import quoteattr

from ..roomwire import RoomCipher
from ..web import bytes_response, md5_hex, text_response

ROOMS = [
    {"id": 10001, "name": "欢乐大厅", "usercount": 128, "property": 0},
    {"id": 10002, "name": "夜色 & 星光", "usercount": 64, "property": 2},
    {"id": 10003, "name": "Music Lounge", "usercount": 32, "property": 1},
    {"id": 10004, "name": "知音小屋", "usercount": 8, "property": 3},
]
THEMES = [
    {"id": 1, "name": "热门", "order": 1, "icon": "hot", "usercount": 192, "rooms": [10001, 10002]},
    {"id": 2, "name": "音乐", "order": 2, "icon": "music", "usercount": 40, "rooms": [10003, 10004]},
]
CLASSES = [
    {"id": 1, "name": "热门主播", "members": 3, "sort": 1},
    {"id": "2", "name": "新人", "members": "2", "sort": "2"},
]
# Numbers in the first class, numeric texts in the second; one photo without an extension.
ANCHORS = [
    {"class": 1, "id": 700001, "nk": "小雪", "photo": "a/700001.jpg", "people": 120, "mic": 1,
     "hallid": 10001, "is_recom": True, "online": True},
    {"class": 1, "id": 700002, "nk": "阿杰", "photo": "a/700002.png", "people": 80, "mic": 2,
     "hallid": 10002, "is_recom": False, "online": False},
    {"class": 1, "id": 700003, "nk": "Luna", "photo": "a/700003", "people": 5, "mic": 3,
     "hallid": 10003, "is_recom": False, "online": True},
    {"class": "2", "id": "700004", "nk": "小雨", "photo": "b/700004.jpg", "people": "12", "mic": "1",
     "hallid": "10004", "is_recom": "1", "online": True},
    {"class": "2", "id": "700005", "nk": "星星", "photo": "b/700005.jpg", "people": "0", "mic": "0",
     "hallid": "10001", "is_recom": "0", "online": False},
]
HOT_WORDS = {"hall": ["欢乐", "音乐", "交友"], "anchor": ["小雪", "Luna"]}
UPDATE = {"update_ver": "9.9.9", "update_type": "1", "wnd_detail": "新版本：更流畅的视频。"}
# Activities and applications; their addresses are made absolute on this service's roots
# ("photos" for the pictures, "main" for the pages) when they are served.
ACTIVITIES = [
    {"id": 3, "name": "春节活动", "pic": "event/3.jpg", "url": "event/3.html"},
    {"id": 7, "name": "周年庆", "pic": "event/7.jpg", "url": "event/7.html"},
    {"id": 5, "name": "新人礼包", "pic": "event/5.jpg", "url": "event/5.html"},
]
APPS = [
    {"id": "2", "index": "2", "name": "音乐盒", "pic": "app/2.png", "down": "app/2", "intro": "听歌"},
    {"id": "1", "index": "1", "name": "相册", "pic": "app/1.png", "down": "app/1", "intro": "看图"},
]
WORDS = ["违禁词甲", "违禁词乙", "forbidden"]

# The hall's data set (control hallDirectory): the class listed second has the lowest
# display order, so it is the one shown first.
HALL_CLASSES = [
    {"id": 31, "name": "新秀", "members": 2, "sort": 3},
    {"id": 32, "name": "人气主播", "members": 25, "sort": 1},
    {"id": 33, "name": "才艺", "members": 1, "sort": 2},
]
HALL_NAMES = ["小雪", "阿杰", "Luna", "小雨", "星星", "月儿", "晨晨", "糖糖", "Mia", "阿宝",
              "可可", "Kiki", "暖暖", "果果", "Coco", "悠悠", "甜心", "乐乐", "Ada", "豆豆",
              "琪琪", "Nana", "朵朵", "米粒", "Echo"]
ROOM_IDS = [10001, 10002, 10003, 10004]


def hall_anchors():
    """25 anchors of class 32 (every third one not live: room 0, microphone 0), then two of
    class 31 and one of class 33."""
    anchors = []
    for i, name in enumerate(HALL_NAMES):
        live = i % 3 != 2
        anchors.append({"class": 32, "id": 800001 + i, "nk": name, "photo": f"pictures/{i}.png",
                        "people": (25 - i) * 10 if live else 0, "mic": (i % 3) + 1 if live else 0,
                        "hallid": ROOM_IDS[i % 4] if live else 0, "is_recom": i % 4 == 0, "online": live})
    anchors.append({"class": 31, "id": 810001, "nk": "新人甲", "photo": "pictures/40.png", "people": 3, "mic": 1,
                    "hallid": 10001, "is_recom": False, "online": True})
    anchors.append({"class": 31, "id": 810002, "nk": "新人乙", "photo": "pictures/41.png", "people": 0, "mic": 0,
                    "hallid": 0, "is_recom": False, "online": False})
    anchors.append({"class": 33, "id": 830001, "nk": "琴师", "photo": "pictures/42.png", "people": 9, "mic": 2,
                    "hallid": 10003, "is_recom": True, "online": True})
    return anchors


def hall_activities(roots):
    """Activities with pictures of the picture host: one on the service's own site, one
    elsewhere, one on the own site without an address, and one without a picture."""
    pictures, main = roots.get("pictures", ""), roots.get("main", "")
    return [
        {"id": 12, "name": "周年庆", "pic": pictures + "60.png", "url": main + "page.html?title=anniversary"},
        {"id": 11, "name": "外部活动", "pic": pictures + "61.png", "url": "http://events.elsewhere.example/spring.html"},
        {"id": 10, "name": "新人礼包", "pic": pictures + "62.png"},
        {"id": 9, "name": "无图活动", "url": main + "page.html?title=nopicture"},
    ]
WORD_LIST_KEY = b"Kom;7vaT"


def xml_text(body):
    return text_response(body, charset="gb18030", kind="xml")


def hall_xml(room, ip="", port=0):
    attributes = {"id": room["id"], "name": room["name"], "usercount": room["usercount"],
                  "port": port, "ip": ip, "pic": room.get("pic", ""), "property": room["property"]}
    return "<hall " + " ".join(f"{k}={quoteattr(str(v))}" for k, v in attributes.items()) + "/>"


def word_list_file(words):
    """A word-list file: header 0, count, records of type 5 (GB18030 text as one Blowfish
    packet), then the checksum over header, count, types and signed enciphered bytes."""
    cipher = RoomCipher(WORD_LIST_KEY)
    body = bytearray(b"\x00" + struct.pack("<i", len(words)))
    checksum = len(words)
    for word in words:
        enciphered = cipher.encrypt_packet(word.encode("gb18030"))
        body += struct.pack("<BH", 5, len(enciphered)) + enciphered
        checksum += 5 + sum(b - 256 if b > 127 else b for b in enciphered)
    body += struct.pack("<i", ((checksum + 2**31) % 2**32) - 2**31)
    return bytes(body)


def roots_of(web):
    return web.addresses()[0]["roots"]


def room_picture(web, room_id):
    return roots_of(web)["photos"] + f"room/{room_id}.jpg"


def register(web):
    rooms(web)
    anchors(web)
    files(web)


def rooms(web):
    web.role("roomList")
    web.role("mediaAddress")
    web.role("roomInfo")
    web.role("carrier")

    def data():
        return web.state("directory").get("rooms", ROOMS)

    def chat_address():
        siblings = getattr(web, "siblings", {})
        chatroom = siblings.get("chatroom")
        if chatroom is not None:
            where = chatroom.addresses()
            if where:
                return where[0]["host"], where[0]["port"]
        return "127.0.0.1", 0

    def find(room_id):
        for room in data():
            if str(room["id"]) == str(room_id).strip():
                return room
        return None

    def halls(selected):
        ip, port = chat_address()
        return "".join(hall_xml(dict(room, pic=room.get("pic") or room_picture(web, room["id"])), ip, port)
                       for room in selected)

    @web.route("roomList", "fcgi-bin/get_listinfo.fcgi")
    def listinfo(request):
        query = dict(request.query)
        if "room_id" in query:
            room = find(query["room_id"])
            if room is None:
                return xml_text("<root/>")
            ip, port = chat_address()
            return xml_text(f"<root><addr_info name={quoteattr(room['name'])}><addr>{ip}</addr>"
                            f"<port>{port}</port><property>{room['property']}</property>"
                            "</addr_info></root>")
        if "search_name" in query:
            text = query["search_name"]
            found = [room for room in data() if text and text in room["name"]]
            return xml_text(f"<root><find_room>{halls(found)}</find_room></root>")
        if "search_id" in query:
            room = find(query["search_id"])
            return xml_text(f"<root><find_room>{halls([room] if room else [])}</find_room></root>")
        if "guess" in query:
            others = [room for room in data() if str(room["id"]) != query["guess"]]
            return xml_text(f"<root><guess>{halls(others)}</guess></root>")
        if "top" in query:
            count = max(0, int(query["top"] or 0))
            fullest = sorted(data(), key=lambda room: -room["usercount"])[:count]
            return xml_text(f"<root><top>{halls(fullest)}</top></root>")
        if "peak" in query:
            wanted = [part for part in query["peak"].split(",") if part]
            nodes = "".join(f"<node id=\"{t['id']}\">{halls([find(r) for r in t['rooms']])}</node>"
                            for t in THEMES if str(t["id"]) in wanted)
            return xml_text(f"<root>{nodes}</root>")
        if "node_id" in query:
            theme = next((t for t in THEMES if str(t["id"]) == query["node_id"]), None)
            if theme is None:
                return xml_text("<root/>")
            rooms_xml = "".join(
                f"<room_node id=\"{r['id']}\" name={quoteattr(r['name'])} usercount=\"{r['usercount']}\" "
                f"max_users=\"500\" dynamic_node=\"{theme['id']}\"><pic>{room_picture(web, r['id'])}</pic></room_node>"
                for r in (find(i) for i in theme["rooms"]))
            return xml_text(f"<root><dynamic_node id=\"{theme['id']}\">{rooms_xml}</dynamic_node></root>")
        if "get_node_users" in query:
            theme = next((t for t in THEMES if str(t["id"]) == query["get_node_users"]), None)
            if theme is None:
                return xml_text("<root><node_users/></root>")
            counts = "".join(f"<room_node id=\"{r['id']}\" usercount=\"{r['usercount']}\"/>"
                             for r in (find(i) for i in theme["rooms"]))
            return xml_text(f"<root><node_users><node id=\"{theme['id']}\">{counts}</node></node_users></root>")
        nodes = "".join(f"<node id=\"{t['id']}\" name={quoteattr(t['name'])} order=\"{t['order']}\" "
                        f"icon=\"{t['icon']}\" usercount=\"{t['usercount']}\"/>" for t in THEMES)
        return xml_text(f"<root><table_list_index><service>{nodes}</service></table_list_index></root>")

    def set_rooms(args):
        web.state("directory")["rooms"] = list(args.get("rooms", []))
        return {"rooms": len(web.state("directory")["rooms"])}

    web.control("rooms", set_rooms)

    @web.route("mediaAddress", "fcgi_bin/get_multavs_crs_info.fcgi")
    def media_address(request):
        room = find(request.arg("id", ""))
        if room is None:
            return text_response("", charset="gb18030")
        media = getattr(web, "siblings", {}).get("media")
        where = media.addresses()[0] if media is not None and media.addresses() else {"host": "127.0.0.1", "port": 0}
        return text_response(f"name=电信{room['id']}\nip={where['host']}\nport={where['port']}\n",
                             charset="gb18030")

    @web.route("roomInfo", "fcgi_bin/get_hall_info.fcgi")
    def room_info(request):
        room = find(request.arg("id", ""))
        if room is None:
            return text_response("", charset="utf-8")
        return text_response(f"hall_id={room['id']}\nhall_name={room['name']}\nmic_count=3\n"
                             "mic_video=1,1,1\n", charset="utf-8")

    @web.route("carrier", "cgi-bin/query_isp.fcgi")
    def carrier(_request):
        isp = web.state("directory").get("isp", 1)
        return text_response(f"ip=127.0.0.1&isp_nu={isp}&area=0", charset="gb18030")

    def set_carrier(args):
        web.state("directory")["isp"] = int(args.get("isp", 1))
        return {"ok": True}

    web.control("carrier", set_carrier)


def anchors(web):
    web.role("anchor")
    web.role("popularAnchor")

    def json_response(value):
        return text_response(json.dumps(value, ensure_ascii=False), charset="utf-8", kind="json")

    def photo(anchor):
        if anchor["photo"].startswith("pictures/"):
            # The hall's anchors show real pictures of the picture host.
            return {"url": roots_of(web)["pictures"] + anchor["photo"][len("pictures/"):]}
        return {"url": roots_of(web)["photos"] + "anchor/" + anchor["photo"].rsplit("/", 1)[-1]}

    def page(entries, request):
        index = max(0, int(request.arg("index", "0") or 0))
        count = max(0, int(request.arg("max", "20") or 0))
        return entries[index:index + count]

    def described(anchor):
        return {"id": anchor["id"], "nk": anchor["nk"], "photo": photo(anchor), "people": anchor["people"],
                "mic": anchor["mic"], "hallid": anchor["hallid"], "is_recom": anchor["is_recom"]}

    def classes_data():
        return web.state("anchors").get("classes", CLASSES)

    def anchors_data():
        return web.state("anchors").get("anchors", ANCHORS)

    def find(anchor_id):
        return next((a for a in anchors_data() if str(a["id"]) == str(anchor_id)), None)

    def bookmarks(uid):
        return web.state("anchors").setdefault("bookmarks", {}).setdefault(str(uid), [])

    @web.route("anchor", "fcgi_bin/get_anchor_class.fcgi")
    def classes(_request):
        return json_response(classes_data())

    @web.route("anchor", "fcgi_bin/get_anchors_info.fcgi")
    def anchors_info(request):
        class_id = request.arg("class_id", "")
        members = [described(a) for a in anchors_data() if str(a["class"]) == class_id]
        class_value = next((c["id"] for c in classes_data() if str(c["id"]) == class_id), class_id)
        return json_response({"class_id": class_value, "anchors": page(members, request)})

    @web.route("anchor", "fcgi_bin/search_anchors.fcgi")
    def search(request):
        key = request.arg("key", "")
        found = [described(a) for a in anchors_data() if key and (key in a["nk"] or key == str(a["id"]))]
        return json_response(page(found, request))

    @web.route("anchor", "fcgi_bin/check_anchor_state.fcgi")
    def online(request):
        ids = [part.strip() for part in request.arg("id_list", "").strip("[]").split(",") if part.strip()]
        states = [{"id": str(a["id"]), "mic": str(a["mic"]), "hallid": str(a["hallid"])}
                  for a in (find(i) for i in ids) if a is not None and a["online"]]
        return json_response(states)

    @web.route("anchor", "fcgi_bin/get_anchor_bookmarker.fcgi")
    def bookmarker(request):
        return json_response(bookmarks(request.arg("uid", "")))

    @web.route("anchor", "fcgi_bin/op_anchor_bookmarker.fcgi")
    def change_bookmark(request):
        uid, aid, optype = request.arg("uid", ""), request.arg("aid", ""), request.arg("optype", "")
        anchor = find(aid)
        if anchor is None or optype not in ("add", "del"):
            return json_response({"error_code": 0, "error": "主播不存在", "uid": uid})
        marks = bookmarks(uid)
        marks[:] = [m for m in marks if str(m["id"]) != str(aid)]
        entry = {"id": str(anchor["id"]), "mic_num": str(anchor["mic"]), "hall_id": str(anchor["hallid"]),
                 "name": anchor["nk"], "pic": photo(anchor)}
        if optype == "add":
            marks.insert(0, entry)
        return json_response({"error_code": 1, "error": "", "uid": int(uid or 0), "optype": optype,
                              "aid": str(aid) if optype == "add" else int(aid or 0),
                              "mic_num": entry["mic_num"], "hall_id": entry["hall_id"],
                              "name": entry["name"], "pic": entry["pic"]})

    @web.route("anchor", "fcgi_bin/get_hot_words.fcgi")
    def hot_words(request):
        kind = urllib.parse.parse_qs(request.body.decode("utf-8", "replace")).get("type", [""])[0]
        request.note("wordType", kind)
        return json_response(HOT_WORDS.get(kind, []))

    @web.route("popularAnchor", "fcgi_bin/get_hot_anchors.fcgi")
    def popular(_request):
        return json_response([described(a) for a in anchors_data() if a["online"]])

    def hall_directory(_args):
        web.state("anchors").update({"classes": HALL_CLASSES, "anchors": hall_anchors()})
        web.state("activities")["list"] = hall_activities(web.addresses()[0]["roots"])
        return {"classes": len(HALL_CLASSES), "anchors": len(hall_anchors())}

    web.control("hallDirectory", hall_directory)


def files(web):
    web.role("update")
    web.role("staticFiles")
    web.role("wordFile")
    web.role("recharge")

    @web.route("update", "cgi-bin/get_update_info.fcgi")
    def update(_request):
        values = web.state("update").get("values", UPDATE)
        return text_response("".join(f"{k}={v}\n" for k, v in values.items()), charset="gb18030")

    def set_update(args):
        web.state("update")["values"] = {k: str(v) for k, v in args.items()}
        return {"ok": True}

    web.control("update", set_update)

    def absolute(entry):
        roots = roots_of(web)
        return dict(entry, pic=roots["photos"] + entry["pic"], url=roots["main"] + entry["url"])

    @web.route("staticFiles", "xml/client_event_12.json")
    def activities(_request):
        listed = web.state("activities").get("list")
        if listed is None:
            listed = [absolute(a) for a in ACTIVITIES]
        return text_response(json.dumps(listed, ensure_ascii=False), charset="gb18030", kind="json")

    @web.route("staticFiles", "xml/recommend_hall_12.json")
    def recommended_rooms(_request):
        rooms = [{"id": room["id"], "name": room["name"]} for room in ROOMS[:2]]
        return text_response(json.dumps(rooms, ensure_ascii=False), charset="gb18030", kind="json")

    @web.route("staticFiles", "xml/iphone_recommend_app.xml")
    def apps(_request):
        entries = "".join(
            f"<app id=\"{a['id']}\" asc=\"{a['index']}\"><app_name>{a['name']}</app_name>"
            f"<pic_url>{roots_of(web)['photos'] + a['pic']}</pic_url><down_url>{roots_of(web)['main'] + a['down']}"
            f"</down_url><intro>{a['intro']}</intro></app>" for a in APPS)
        return text_response(f"<apps>{entries}</apps>", charset="utf-8", kind="xml")

    @web.route("wordFile", "kq_interface/down_policy/Word_410.kqw")
    def word_list(_request):
        words = web.settings.get("wordList", WORDS)
        return bytes_response(word_list_file(words))

    @web.route("recharge", "apppay.php")
    def recharge(request):
        pairs = dict(request.form)
        expected = md5_hex(pairs.get("userid", "") + str(web.settings.get("rechargeSalt", ""))
                           + pairs.get("username", ""))
        request.note("expectedSign", expected)
        valid = pairs.get("sign") == expected
        request.note("signatureValid", valid)
        return _recharge_page(web, pairs, valid)


def _recharge_page(web, pairs, valid):
    style = ("<style>body{margin:0;font:16px sans-serif;background:#f4f1f6}h1{position:absolute;left:10px;top:10px;"
             "margin:0;font-size:18px}a{position:absolute;left:10px;width:300px;height:50px;display:block;"
             "background:#3366cc;color:#fff;font-size:12px;overflow:hidden}</style>")
    parts = ["<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>充值</title>", style, "</head><body>"]
    if not valid:
        parts.append("<h1>签名错误</h1>")
    else:
        pay = web.addresses()[0]["roots"].get("pay", "")
        order = md5_hex(pairs.get("userid", "") + pairs.get("money", "") + pairs.get("point", ""))[:12]
        user, point, money = pairs.get("userid", ""), pairs.get("point", ""), pairs.get("money", "")
        if re.fullmatch(r"[0-9]{1,19}", user) and re.fullmatch(r"[0-9]{1,9}", point) and \
                re.fullmatch(r"[0-9]{1,6}", money):
            web.state("webOrders")[order] = {"user": int(user), "point": int(point), "fen": int(money) * 100}
        heading = f"{pairs.get('paytype', '')} {pairs.get('money', '')}元 {pairs.get('point', '')}Zu"
        parts.append(f"<h1>{html.escape(heading)}</h1>")
        links = [pay + "phonepay.php?result=succ", pay + "phonepay.php?result=fail",
                 pay + "phonepay.php?result=error", pay + "wiresucc.php", pay + "wiresucc.php?order=" + order]
        for index, link in enumerate(links):
            # Paying: the payment is made first, then the result page is asked for.
            paying = f" data-pay={quoteattr(pay + 'paid.php?order=' + order)}" if index == 0 else ""
            parts.append(f"<a id=\"link{index}\" style=\"top:{60 + 60 * index}px\"{paying} "
                         f"href={quoteattr(link)}>{html.escape(link)}</a>")
        parts.append("<script>document.querySelectorAll('a[data-pay]').forEach(function(a){"
                     "a.addEventListener('click',function(e){e.preventDefault();"
                     "fetch(a.dataset.pay,{method:'POST'}).finally(function(){location.href=a.href;});});});"
                     "</script>")
    parts.append("</body></html>")
    return text_response("".join(parts), charset="utf-8", kind="html")
