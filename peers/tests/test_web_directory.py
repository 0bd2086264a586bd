"""The directory and show-wall routes of the simulated web service."""
import base64
import hashlib
import json
import re
import os
import struct
import urllib.parse
import xml.etree.ElementTree as ElementTree

from Cryptodome.PublicKey import RSA

from ..servicecipher import ServiceCipher
from .test_web import WebTestBase

KEY_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "keys",
                        "pubkeynew-private.pem")


def gb_xml(body):
    """The element tree of a GB18030 document (expat reads no multi-byte encodings)."""
    text = body.decode("gb18030")
    if text.startswith("<?xml"):
        text = text.split("?>", 1)[1]
    return ElementTree.fromstring(text)


def raw_rsa_base64(text, key):
    """Base64 of raw RSA (no padding) of the text's bytes zero-padded to the key size."""
    size = (key.n.bit_length() + 7) // 8
    block = text.encode("utf-8").ljust(size, b"\x00")
    value = pow(int.from_bytes(block, "big"), key.e, key.n)
    return base64.encodebytes(value.to_bytes(size, "big")).decode().replace("\n", "\r\n")


class DirectoryTestBase(WebTestBase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(KEY_FILE, "rb") as handle:
            cls.key = RSA.import_key(handle.read()).publickey()

    def get(self, role, path, **query):
        url = self.roots[role] + path + ("?" + urllib.parse.urlencode(query) if query else "")
        return self.fetch(url)

    def post(self, role, path, fields):
        return self.fetch(self.roots[role] + path, data=urllib.parse.urlencode(fields).encode(),
                          headers={"Content-Type": "application/x-www-form-urlencoded"})

    def json_of(self, answer, charset="gb18030"):
        status, _, body = answer
        self.assertEqual(status, 200)
        return json.loads(body.decode(charset))

    def configure(self, **settings):
        self.service.post("/web/configure", settings)


class RoomListTest(DirectoryTestBase):
    def listinfo(self, selector):
        url = self.roots["roomList"] + "fcgi-bin/get_listinfo.fcgi?p_id=12&ver=0.0.0.0" + selector
        status, headers, body = self.fetch(url)
        self.assertEqual(status, 200)
        self.assertTrue(body.decode("gb18030").startswith('<?xml version="1.0" encoding="GB18030"?>'))
        return gb_xml(body)

    def test_an_address_answer_names_the_chat_room_server(self):
        chat = self.service.addresses["chatroom"][0]
        for room, lock in ((10001, "0"), (10002, "2")):
            with self.subTest(room=room):
                info = self.listinfo(f"&room_id={room}").find("addr_info")
                self.assertEqual(info.findtext("addr"), chat["host"])
                self.assertEqual(info.findtext("port"), str(chat["port"]))
                self.assertEqual(info.findtext("property"), lock)
        self.assertIsNone(self.listinfo("&room_id=5").find("addr_info"))

    def test_a_name_search_reads_gb18030_escapes_and_finds_names_holding_the_text(self):
        for text, ids in (("欢乐", ["10001"]), ("夜色 & 星光", ["10002"]), ("", [])):
            with self.subTest(text=text):
                escaped = urllib.parse.quote(text.encode("gb18030"), safe="")
                halls = self.listinfo("&search_name=" + escaped).findall("find_room/hall")
                self.assertEqual([h.get("id") for h in halls], ids)

    def test_top_guess_and_theme_selectors(self):
        self.assertEqual([h.get("id") for h in self.listinfo("&top=2").findall("top/hall")], ["10001", "10002"])
        self.assertEqual(len(self.listinfo("&guess=10001").findall("guess/hall")), 3)
        nodes = self.listinfo("").findall("table_list_index/service/node")
        self.assertEqual([n.get("id") for n in nodes], ["1", "2"])
        self.assertEqual(len(self.listinfo("&peak=1%2C2").findall("node/hall")), 4)
        self.assertEqual(len(self.listinfo("&node_id=2").findall("dynamic_node/room_node/pic")), 2)
        self.assertEqual(len(self.listinfo("&get_node_users=1").findall("node_users/node/room_node")), 2)

    def test_the_carrier_answers_the_configured_digit(self):
        self.service.post("/web/carrier", {"isp": 5})
        self.assertIn(b"isp_nu=5", self.get("carrier", "cgi-bin/query_isp.fcgi")[2])


class AnchorsAndFilesTest(DirectoryTestBase):
    def test_bookmarks_are_kept_per_user_and_an_unknown_anchor_is_refused(self):
        added = self.json_of(self.post("anchor", "fcgi_bin/op_anchor_bookmarker.fcgi",
                                       {"ac": 1, "optype": "add", "uid": 7, "aid": 700001}), "utf-8")
        self.assertEqual((added["error_code"], added["optype"], added["aid"], added["uid"]), (1, "add", "700001", 7))
        marks = self.json_of(self.post("anchor", "fcgi_bin/get_anchor_bookmarker.fcgi", {"ac": 1, "uid": 7}), "utf-8")
        self.assertEqual([m["id"] for m in marks], ["700001"])
        self.assertEqual(self.json_of(self.post("anchor", "fcgi_bin/get_anchor_bookmarker.fcgi",
                                                {"ac": 1, "uid": 8}), "utf-8"), [])
        refused = self.json_of(self.post("anchor", "fcgi_bin/op_anchor_bookmarker.fcgi",
                                         {"ac": 1, "optype": "add", "uid": 7, "aid": 1}), "utf-8")
        self.assertEqual(refused["error_code"], 0)

    def test_online_states_and_pages(self):
        states = self.json_of(self.post("anchor", "fcgi_bin/check_anchor_state.fcgi",
                                        {"id_list": "[700001,700002,700004]"}), "utf-8")
        self.assertEqual([s["id"] for s in states], ["700001", "700004"])
        page = self.json_of(self.post("anchor", "fcgi_bin/get_anchors_info.fcgi",
                                      {"class_id": "1", "index": 1, "max": 1}), "utf-8")
        self.assertEqual([a["id"] for a in page["anchors"]], [700002])

    def test_the_hall_data_set_replaces_classes_anchors_and_activities(self):
        self.service.post("/web/hallDirectory", {})
        classes = self.json_of(self.post("anchor", "fcgi_bin/get_anchor_class.fcgi", {"pid": 12}), "utf-8")
        self.assertEqual([(c["id"], c["sort"]) for c in classes], [(31, 3), (32, 1), (33, 2)])
        first = self.json_of(self.post("anchor", "fcgi_bin/get_anchors_info.fcgi",
                                       {"class_id": "32", "index": 0, "max": 10}), "utf-8")
        self.assertEqual(first["class_id"], 32)
        self.assertEqual(len(first["anchors"]), 10)
        last = self.json_of(self.post("anchor", "fcgi_bin/get_anchors_info.fcgi",
                                      {"class_id": "32", "index": 20, "max": 10}), "utf-8")
        self.assertEqual([a["id"] for a in last["anchors"]], list(range(800021, 800026)))
        # Every third anchor is not live; the live ones are in rooms of the room list.
        for anchor in first["anchors"]:
            live = (anchor["id"] - 800001) % 3 != 2
            self.assertEqual(anchor["hallid"] != 0, live, anchor)
            self.assertEqual(anchor["mic"] != 0, live, anchor)
            if live:
                self.assertIn(anchor["hallid"], [10001, 10002, 10003, 10004])
        photo = first["anchors"][0]["photo"]["url"]
        status, headers, _ = self.fetch(photo)
        self.assertEqual((status, headers["Content-Type"]), (200, "image/png"))
        states = self.json_of(self.post("anchor", "fcgi_bin/check_anchor_state.fcgi",
                                        {"id_list": "[800001,800003,700001]"}), "utf-8")
        self.assertEqual([s["id"] for s in states], ["800001"])
        by_id = self.json_of(self.post("anchor", "fcgi_bin/search_anchors.fcgi",
                                       {"key": "800004", "index": 0, "max": 10}), "utf-8")
        self.assertEqual([a["nk"] for a in by_id], ["小雨"])
        activities = self.json_of(self.get("staticFiles", "xml/client_event_12.json"))
        self.assertEqual([a["id"] for a in activities], [12, 11, 10, 9])
        self.assertTrue(activities[0]["url"].startswith(self.roots["main"]))
        self.assertNotIn("url", activities[2])
        self.assertNotIn("pic", activities[3])
        self.assertEqual(self.fetch(activities[1]["pic"])[0], 200)
        # A reset brings the first data set back.
        self.service.post("/reset")
        classes = self.json_of(self.post("anchor", "fcgi_bin/get_anchor_class.fcgi", {"pid": 12}), "utf-8")
        self.assertEqual([c["id"] for c in classes], [1, "2"])

    def test_the_word_list_file_deciphers_to_its_words_and_its_checksum_holds(self):
        self.configure(wordList=["甲乙", "abc"])
        status, _, data = self.get("wordFile", "kq_interface/down_policy/Word_410.kqw")
        self.assertEqual(status, 200)
        header, count = struct.unpack_from("<Bi", data)
        self.assertEqual((header, count), (0, 2))
        cipher = ServiceCipher(b"Kom;7vaT")
        offset, total, words = 5, header + count, []
        for _ in range(count):
            kind, length = struct.unpack_from("<BH", data, offset)
            enciphered = data[offset + 3:offset + 3 + length]
            self.assertEqual(length % 8, 0)
            total += kind + sum(b - 256 if b > 127 else b for b in enciphered)
            plain = cipher.decrypt_blocks(enciphered)
            size = struct.unpack_from("<H", plain)[0]
            words.append(plain[2:2 + size].decode("gb18030"))
            offset += 3 + length
        self.assertEqual(words, ["甲乙", "abc"])
        self.assertEqual(struct.unpack_from("<i", data, offset)[0], total)
        self.assertEqual(len(data), offset + 4)

    def test_the_recharge_order_is_checked_against_the_salt(self):
        self.configure(rechargeSalt="salt")
        sign = hashlib.md5("42saltbob".encode()).hexdigest()
        for given, valid in ((sign, True), ("0" * 32, False)):
            with self.subTest(valid=valid):
                self.service.post("/reset")
                self.configure(rechargeSalt="salt")
                self.post("recharge", "apppay.php", {"userid": "42", "username": "bob", "sign": given})
                record, = self.requests()
                self.assertEqual((record["expectedSign"], record["signatureValid"]), (sign, valid))

    def test_the_recharge_page_links_the_pay_service_result_pages(self):
        self.configure(rechargeSalt="salt")
        sign = hashlib.md5("42saltbob".encode()).hexdigest()
        status, headers, body = self.post("recharge", "apppay.php", {"userid": "42", "username": "bob", "sign": sign,
                                                                     "money": "10", "point": "10000"})
        self.assertEqual(status, 200)
        self.assertIn("text/html", headers["Content-Type"])
        page = body.decode("utf-8")
        pay = self.roots["pay"]
        for index, path in enumerate(("phonepay.php?result=succ", "phonepay.php?result=fail",
                                      "phonepay.php?result=error", "wiresucc.php")):
            self.assertRegex(page, f'id="link{index}" style="top:{60 + 60 * index}px"[^>]* href="{re.escape(pay + path)}"')
        self.assertIn(f'href="{pay}wiresucc.php?order=', page)
        # Paying (the first link) credits the order's points to the account once.
        order = re.search(r'data-pay="([^"]+)"', page).group(1)
        before = self.balance(42)
        self.assertEqual(json.loads(self.fetch(order, data=b"")[2])["result"], "succ")
        self.assertEqual(self.balance(42), before + 10000)
        self.assertEqual(json.loads(self.fetch(order, data=b"")[2])["result"], "fail")
        self.assertEqual(self.balance(42), before + 10000)
        _, _, refused = self.post("recharge", "apppay.php", {"userid": "42", "username": "bob", "sign": "0" * 32})
        self.assertIn("签名错误", refused.decode("utf-8"))
        self.assertNotIn("href", refused.decode("utf-8"))

    def test_a_recharge_order_of_other_digits_pays_nothing(self):
        self.configure(rechargeSalt="salt")
        for userid, point in (("4²", "10"), ("42", "1²"), ("42", "-5")):
            with self.subTest(userid=userid, point=point):
                sign = hashlib.md5(f"{userid}saltbob".encode()).hexdigest()
                status, _, body = self.post("recharge", "apppay.php", {"userid": userid, "username": "bob",
                                                                       "sign": sign, "point": point})
                self.assertEqual(status, 200)
                order = re.search(r'data-pay="([^"]+)"', body.decode("utf-8")).group(1)
                self.assertEqual(json.loads(self.fetch(order, data=b"")[2])["result"], "fail")


class ShowWallTest(DirectoryTestBase):
    def test_pws_is_deciphered_and_checked_against_the_password(self):
        self.configure(spacePassword="secret")
        for password, code in (("secret", "A00006"), ("other", "A00010")):
            with self.subTest(password=password):
                pws = urllib.parse.quote(raw_rsa_base64(password, self.key), safe="")
                answer = self.json_of(self.post("space", "m/Controller/user/create.php",
                                                {"uid": "1", "sid": "900001", "pws": pws}))
                self.assertEqual(answer["code"], code)
        garbage = self.json_of(self.post("space", "m/Controller/user/praise.php", {"pws": "abc"}))
        self.assertEqual(garbage["code"], "A00010")

    def test_following_counts_the_follower(self):
        pws = urllib.parse.quote(raw_rsa_base64("secret", self.key), safe="")
        self.configure(spacePassword="secret")
        for path, fans in (("user/create.php", 13), ("user/create.php", 13), ("user/cancel.php", 12)):
            with self.subTest(path=path):
                answer = self.json_of(self.post("space", "m/Controller/" + path,
                                                {"uid": "10086", "sid": "900001", "pws": pws}))
                self.assertEqual((answer["code"], int(answer["msg"]["num"])), ("A00006", fans))
                shown = self.json_of(self.post("space", "m/Controller/user/show.php", {"sid": "900001"}))
                self.assertEqual(int(shown["msg"]["fans"]), fans)

    def test_space_envelopes_and_pages(self):
        unknown = self.json_of(self.post("space", "m/Controller/user/show.php", {"sid": "1"}))
        self.assertEqual(unknown, {"code": "A00002", "msg": "用户不存在"})
        page = self.json_of(self.post("space", "m/Controller/photo/photos.php", {"sid": "900001", "idx": 2, "num": 2}))
        self.assertEqual([p["pid"] for p in page["msg"]["photos"]], ["603", "604"])
        dynamics = self.json_of(self.post("space", "m/Controller/space/dynamics.php", {"sid": "900001"}))
        self.assertEqual([d["type"] for d in dynamics["msg"]["dynamics"]], [1, 2, 3])
        self.assertEqual(self.json_of(self.get("space", "interface/getUser.php", uid="900001")), {"result": True})

    def test_egg_requests_check_md(self):
        self.configure(eggSalt="EGG")
        good = hashlib.md5("7EGG".encode()).hexdigest()
        for md, result in ((good, "success"), ("x", "-2")):
            with self.subTest(md=md):
                answer = self.json_of(self.post("roomWeb", "eggmobile/egg_check.php",
                                                {"user_id": "7", "md": md, "pid": "12", "roomid": "1"}))
                self.assertEqual(answer["result"], result)

    def test_the_standing_egg_game_is_paid_from_the_account(self):
        self.configure(eggSalt="EGG")
        form = {"user_id": "7", "md": hashlib.md5("7EGG".encode()).hexdigest(), "pid": "12", "roomid": "10001"}

        def egg(page):
            return self.json_of(self.post("roomWeb", "eggmobile/" + page, form))
        state = egg("get_useregg.php")
        self.assertEqual((state["result"], state["eggid"], state["maxegg"], state["paycash"], state["roomid"]),
                         ("success", 0, 10, 0, "10001"))
        self.assertEqual(egg("get_paycash.php")["result"], "fail", "nothing to cash at grade 0")
        before, grade = self.balance(7), 0
        while grade == 0:
            smash = egg("egg_check.php")
            self.assertIn(smash["stat"], (0, 1))
            before -= state["price"]
            self.assertEqual(self.balance(7), before, "each smash costs its price")
            grade, state = smash["eggid"], smash
        cash = egg("get_paycash.php")
        self.assertEqual((cash["result"], cash["eggid"], cash["paynum"]), ("success", grade, smash["paycash"]))
        self.assertEqual(self.balance(7), before + smash["paycash"])
        self.assertEqual(egg("get_useregg.php")["eggid"], 0, "a new egg")

    def test_top_lists_pay_checks_and_the_null_picture(self):
        rooms = self.json_of(self.get("roomWeb", "ios/list/get_LoginTimes_list.php", type="week"))
        self.assertIsNone(rooms[1]["pic"])
        wage = gb_xml(self.get("client", "chat/paychecks_v_3_xml.php", hall="1", user="2")[2])
        self.assertEqual(wage.find("wage").get("is_wage"), "1")
        self.service.post("/web/payChecks", {"wage": False})
        empty = gb_xml(self.get("client", "chat/paychecks_v_3_xml.php", hid="1", uid="2",
                                                recive="1")[2])
        self.assertIsNone(empty.find("wage"))

    def test_rose_messages_are_deciphered_from_their_pieces(self):
        text = json.dumps({"user_id": 1, "amount": 30, "type": 0, "pid": 12, "random": "1", "pwd": "x" * 32})
        msg = "".join(raw_rsa_base64(text[i:i + 32], self.key) for i in range(0, len(text), 32))
        answer = self.json_of(self.post("rose", "fcgi-bin/GrabTopRoseRank.fcgi", {"msg": msg, "version": "3.0.814.0"}))
        self.assertEqual((answer["result"], answer["cur"]), (True, 30))
        record, = self.requests()
        self.assertEqual(record["roseMessage"]["amount"], 30)
        self.assertEqual("".join(record["rosePieces"]), text)
        unreadable = self.json_of(self.post("rose", "fcgi-bin/GiveRose.fcgi", {"msg": "abc"}))
        self.assertFalse(unreadable["result"])

    def test_the_start_image_description_names_a_png_of_that_identifier(self):
        description = self.json_of(self.get("portal", "html/urlMessage.json"))
        status, headers, image = self.fetch(description["logourl"])
        self.assertEqual((status, headers["Content-Type"]), (200, "image/png"))
        self.assertTrue(image.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertEqual(description["siteUrlMd5"], hashlib.md5(image).hexdigest())
        self.service.post("/web/startImage", {"siteUrlMd5": "../x", "image": "error"})
        self.assertEqual(self.json_of(self.get("portal", "html/urlMessage.json"))["siteUrlMd5"], "../x")
        self.assertTrue(self.fetch(description["logourl"])[2].startswith(b"<html>"))
