import hashlib
import json
import re
import struct
import time
import urllib.error
import urllib.parse

from .test_web import WebTestBase

SALTS = {"uploadSalt": "upsaltab", "rechargeSalt": "R" * 35, "passwordChangeSalt": "c" * 32,
         "qqBridgeSalt": "q" * 32, "outsideLoginSalt": "o" * 32, "chirpletPasswordSalt": "chirpsal"}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class AccountRoutesBase(WebTestBase):
    def setUp(self):
        super().setUp()
        self.service.post("/web/configure", SALTS)

    def get(self, role, path, pairs, headers=None, data=None):
        url = self.roots[role] + path + "?" + urllib.parse.urlencode(pairs)
        status, _, body = self.fetch(url, data=data, headers=headers)
        return status, body

    def get_json(self, role, path, pairs, **kwargs):
        status, body = self.get(role, path, pairs, **kwargs)
        self.assertEqual(status, 200)
        return json.loads(body.decode("gb18030"))

    def last(self):
        return self.requests()[-1]


class RegistrationTest(AccountRoutesBase):
    def test_captcha_cookie_and_code_decide(self):
        self.service.post("/web/captcha", {"session": "s1", "code": "4711"})
        base = {"account": "newname", "nick_nm": "小明", "password": "pw", "pid": 12, "type": "vcode",
                "source": "ios", "mobile": "138"}
        cases = [  # (cookie, vcode, expected code)
            (None, "4711", -3),
            ("PHPSESSID=s2", "4711", -3),
            ("PHPSESSID=s1", "0000", -3),
            ("PHPSESSID=s1", "4711", 50001),
            ("PHPSESSID=s1", "4711", -1),  # the name is taken now
        ]
        for cookie, vcode, expected in cases:
            with self.subTest(cookie=cookie, vcode=vcode):
                headers = {"Cookie": cookie} if cookie else {}
                answer = self.get_json("passport", "ios_reg_2.php", {**base, "vcode": vcode}, headers=headers)
                self.assertEqual(answer["code"], expected)
        missing = self.get_json("passport", "ios_reg_2.php", {"account": "x"}, headers={"Cookie": "a=s1"})
        self.assertEqual(missing["code"], -2)

    def test_a_nickname_the_user_information_cannot_carry_is_refused(self):
        self.service.post("/web/captcha", {"session": "s1", "code": "1"})
        base = {"account": "longname", "password": "p", "pid": 12, "type": "vcode", "source": "ios", "mobile": "1",
                "vcode": "1"}
        cookie = {"Cookie": "x=s1"}
        for nickname in ("名" * 11, "n" * 21):
            with self.subTest(nickname=nickname):
                answer = self.get_json("passport", "ios_reg_2.php", {**base, "nick_nm": nickname}, headers=cookie)
                self.assertEqual(answer["code"], -2)
        answer = self.get_json("passport", "ios_reg_2.php", {**base, "nick_nm": "名" * 10}, headers=cookie)
        self.assertEqual(answer["code"], 50001, "the name stays free; twenty bytes fit")
        account = self.service.post("/world/account", {"user_id": 50001})
        self.assertEqual(account["profile"]["nickname"], "名" * 10)

    def test_mobile_code_registration(self):
        status, body = self.get("passport", "ios_mobile_code.php", {"mobile": "139", "step": "x000x001"})
        self.assertEqual(json.loads(body.decode("utf-8"))["code"], 1)
        code = self.last()["code"]
        base = {"account": "m1", "nick_nm": "n", "password": "p", "pid": 12, "mobile": "139"}
        self.assertEqual(self.get_json("passport", "ios_reg_v3.php", {**base, "vcode": "1"})["code"], -3)
        self.assertEqual(self.get_json("passport", "ios_reg_v3.php", {**base, "vcode": code})["code"], 50001)


    def test_captcha_picture_sets_the_session_it_shows(self):
        status, headers, body = self.fetch(self.roots["passport"] + "vcode.php")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/png")
        self.assertTrue(body.startswith(b"\x89PNG\r\n\x1a\n"))
        width, height = struct.unpack(">II", body[16:24])
        self.assertEqual((width, height), (100, 38))
        record = self.last()
        cookie = headers["Set-Cookie"]
        self.assertTrue(cookie.startswith(f"vcode_session={record['session']};"))
        self.assertRegex(record["code"], r"^\d{4}$")
        base = {"account": "caught", "nick_nm": "n", "password": "p", "pid": 12, "type": "vcode",
                "source": "ios", "mobile": "1"}
        sent = {"Cookie": cookie.split(";")[0]}
        wrong = str((int(record["code"]) + 1) % 10000).zfill(4)
        self.assertEqual(self.get_json("passport", "ios_reg_2.php", {**base, "vcode": wrong}, headers=sent)["code"], -3)
        self.assertEqual(self.get_json("passport", "ios_reg_2.php", {**base, "vcode": record["code"]},
                                       headers=sent)["code"], 50001)
        # Every picture opens a session of its own.
        self.fetch(self.roots["passport"] + "vcode.php")
        self.assertNotEqual(self.last()["session"], record["session"])

    def test_scripted_answers_after_the_checks(self):
        self.service.post("/web/captcha", {"session": "s1", "code": "1"})
        self.service.post("/web/registerNext", {"code": 10001})
        self.service.post("/web/registerNext", {"code": 10000, "message": "注册太频繁"})
        base = {"nick_nm": "n", "password": "p", "pid": 12, "type": "vcode", "source": "ios", "mobile": "1",
                "vcode": "1"}
        cookie = {"Cookie": "x=s1"}
        self.assertEqual(self.get_json("passport", "ios_reg_2.php", {**base, "account": "a", "vcode": "2"},
                                       headers=cookie)["code"], -3, "a wrong captcha does not use the script")
        self.assertEqual(self.get_json("passport", "ios_reg_2.php", {**base, "account": "a"}, headers=cookie),
                         {"code": 10001, "message": "注册成功"})
        self.assertEqual(self.last()["newUserId"], 10001)
        self.assertEqual(self.get_json("passport", "ios_reg_2.php", {**base, "account": "b"}, headers=cookie),
                         {"code": 10000, "message": "注册太频繁"})
        self.assertEqual(self.get_json("passport", "ios_reg_2.php", {**base, "account": "b"},
                                       headers=cookie)["code"], 50001, "a refused name stays free")
        with self.assertRaises(urllib.error.HTTPError):
            self.service.post("/web/registerNext", {"code": "many"})

    def test_terms_page(self):
        status, headers, body = self.fetch(self.roots["passport"] + "tk.php?con=2")
        self.assertEqual(status, 200)
        self.assertIn("text/html", headers["Content-Type"])
        self.assertIn("Lumora用户服务条款", body.decode("utf-8"))


class QRLoginTest(AccountRoutesBase):
    def confirm(self, code, **user):
        return self.get_json("passport", "qrlogin.php", {"code": code, **user})

    def test_a_pending_web_login_is_confirmed_once(self):
        opened = self.service.post("/web/qrLogin")
        self.assertEqual(opened["url"], self.roots["passport"] + "qrlogin.php?code=" + opened["code"])
        member = {"user_id": "10086", "password": "pw"}
        self.assertEqual(self.confirm(opened["code"], user_id="10086")["loginState"], 0)
        self.assertEqual(self.confirm(opened["code"], **member),
                         {"result": "succ", "code": opened["code"], "loginState": 1, "message": "登录成功"})
        self.assertEqual(self.last()["confirmedUserId"], "10086")
        again = self.confirm(opened["code"], **member)
        self.assertEqual((again["result"], again["loginState"]), ("fail", 0))
        self.assertTrue(again["message"])
        self.assertEqual(self.confirm("never-opened", **member)["loginState"], 0)


class ClientRoutesTest(AccountRoutesBase):
    def upload(self, uid, name, body, code=None, size=None):
        size = str(len(body)) if size is None else size
        code = code or md5(uid + size + name + SALTS["uploadSalt"])
        status, answer = self.get("client", "FlashImageCropper/upload.php",
                                  {"uid": uid, "size": size, "name": name, "code": code}, data=body,
                                  headers={"Content-Type": "image/png"})
        self.assertEqual(status, 200)
        return answer.decode()

    def test_upload_answers(self):
        png = b"\x89PNG\r\n\x1a\n" + b"x" * 100
        cases = [  # (what, upload, answer, limit)
            ("taken", dict(body=png), "77_32001.png", None),
            ("a bad code", dict(body=png, code="0" * 32), "error", None),
            ("a wrong size", dict(body=png, size="5"), "error", None),
            ("no PNG", dict(body=b"GIF89a" + b"x" * 100), "error", None),
            ("over the limit", dict(body=png), "num=5", 50),
        ]
        for what, upload, answer, limit in cases:
            with self.subTest(what):
                if limit:
                    self.service.post("/web/configure", {"uploadLimit": limit})
                self.assertEqual(self.upload("77", "77_32001.png", **upload), answer)
                self.assertEqual(self.last()["isPng"], upload["body"] is png)

    def test_an_uploaded_picture_is_served_back_for_its_account(self):
        uploads = self.web["pictures"]["uploadHost"] + "/upload/uploadimg/"
        photo = b"\x89PNG\r\n\x1a\n" + b"album photo"
        drawn_before = self.fetch(uploads + "77_32002.png")[2]
        self.assertEqual(self.upload("77", "77_32002.png", photo), "77_32002.png")
        status, headers, body = self.fetch(uploads + "77_32002.png")
        self.assertEqual((status, headers["Content-Type"], body), (200, "image/png", photo))
        self.assertNotEqual(drawn_before, photo)
        # Another account's number, and a picture refused, stay drawn.
        self.assertNotEqual(self.fetch(uploads + "78_32002.png")[2], photo)
        self.assertEqual(self.upload("77", "77_32003.png", photo, code="0" * 32), "error")
        self.assertNotEqual(self.fetch(uploads + "77_32003.png")[2], photo)
        # A later upload under the same number replaces it; only the last ones are kept.
        newer = b"\x89PNG\r\n\x1a\n" + b"newer"
        self.upload("77", "77_32002.png", newer)
        self.assertEqual(self.fetch(uploads + "77_32002.png")[2], newer)
        for n in range(40):
            self.upload("77", f"77_{33000 + n}.png", photo)
        self.assertNotEqual(self.fetch(uploads + "77_32002.png")[2], newer)
        self.assertEqual(self.fetch(uploads + "77_33039.png")[2], photo)

    def test_only_a_kept_upload_becomes_the_accounts_photo(self):
        photo = lambda: self.service.post("/world/account", {"user_id": 10086})["profile"]["photo"]
        png = b"\x89PNG\r\n\x1a\n" + b"album photo"
        self.assertEqual(photo(), 3)
        cases = [("a bad code", dict(body=png, code="0" * 32), 3),
                 ("a wrong size", dict(body=png, size="5"), 3),
                 ("no PNG", dict(body=b"GIF89a" + b"x" * 10), 3),
                 ("a number the user information cannot carry", dict(body=png, name="10086_70000.png"), 3),
                 ("kept", dict(body=png), 32001),
                 ("over the limit", dict(body=png + b"x" * 100, name="10086_32002.png"), 32001)]
        self.service.post("/web/configure", {"uploadLimit": 50})
        for what, upload, number in cases:
            with self.subTest(what):
                self.upload("10086", upload.pop("name", "10086_32001.png"), **upload)
                self.assertEqual(photo(), number)

    def test_feedback_and_push_token(self):
        self.assertEqual(self.get_json("client", "show/response.api.php", {"uid": "1", "ac": "response"}),
                         {"type": 1})
        status, body = self.get("client", "sendupoint/www/interface/token.api.php", {"ac": "token"})
        self.assertEqual((status, body), (200, b"ok"))


class PayAndLoginRoutesTest(AccountRoutesBase):
    def page(self, after, userid="9", username="小明", sign=None):
        sign = sign or md5(userid + SALTS["rechargeSalt"] + username)
        form = urllib.parse.urlencode({"username": username, "userid": userid, "sign": sign, "pid": "12",
                                       "month": "", "pay_time": after}).encode()
        status, _, body = self.fetch(self.roots["pay"] + "wireRegList.php", data=form,
                                  headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 200)
        return json.loads(body.decode("gb18030"))

    def test_purchase_pages_follow_the_cursor(self):
        self.service.post("/web/purchaseRecords", {"count": 23})
        sizes, after = [], ""
        while True:
            records = self.page(after)
            sizes.append(len(records))
            if len(records) < 10:
                break
            after = records[-1]["pay_time"]
        self.assertEqual(sizes, [10, 10, 3])
        self.service.post("/web/purchaseRecords", {"count": 10})
        self.assertEqual(len(self.page("")), 10)
        self.assertEqual(self.page(self.page("")[-1]["pay_time"]), [])
        self.assertEqual(self.page("", sign="0" * 32), {"error": "sign"})

    def card_payment(self, order, user, yuan):
        form = urllib.parse.urlencode({"order": f"<order><id>{order}</id><user>{user}</user><money>{yuan}</money>"
                                                "<time>1</time></order>", "mode": "01", "action": "pay",
                                       "card": "6222000000000000"}).encode()
        status, _, _ = self.fetch(self.roots["payment"] + "payeco/pay.php", data=form,
                                  headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 200)

    def store_purchase(self, user, product):
        self.service.post("/web/configure", {"payASalt": "A" * 35})
        bought = json.loads(self.fetch(self.roots["store"] + "buy", data=urllib.parse.urlencode(
            {"device": "d", "product": product, "quantity": "1"}).encode())[2])
        answer = json.loads(self.fetch(self.roots["payment"] + "iospayNew.php", data=urllib.parse.urlencode(
            {"userid": user, "transaction_id": bought["transaction_id"], "receipt": bought["receipt"],
             "sign": md5(f"{user}12card" + "A" * 35)}).encode())[2])
        self.assertEqual(answer["result"], "succ")

    def web_payment(self, user, yuan, zu):
        username = "bob"
        fields = {"userid": user, "username": username, "money": yuan, "point": zu,
                  "sign": md5(user + SALTS["rechargeSalt"] + username)}
        _, _, page = self.fetch(self.roots["recharge"] + "apppay.php", data=urllib.parse.urlencode(fields).encode())
        order = re.search(r'data-pay="([^"]+)"', page.decode("utf-8")).group(1)
        self.assertEqual(json.loads(self.fetch(order, data=b"")[2])["result"], "succ")

    def test_a_recharge_lists_the_money_paid_and_the_zu_bought(self):
        cases = [  # (what, pay, fen paid, Zu)
            ("store pack 1", lambda user: self.store_purchase(user, "com.Lumora.InAppPurchase.oneExt"), 1200, 8820),
            ("store pack 5", lambda user: self.store_purchase(user, "com.Lumora.InAppPurchase.fiveExt"), 24800, 182280),
            ("card", lambda user: self.card_payment("o1", user, 3), 300, 3000),
            ("web", lambda user: self.web_payment(user, "10", "12000"), 1000, 12000),
        ]
        for index, (what, pay, paid, zu) in enumerate(cases):
            with self.subTest(what):
                user = str(81 + index)
                before = self.balance(user)
                pay(user)
                record, = self.page("", userid=user)
                self.assertEqual((record["point"], record["money"]), (paid, zu))
                self.assertEqual(self.balance(user), before + zu)
        member = self.page("", userid="10086")
        self.assertEqual([(r["point"], r["money"]) for r in member], [(100, 1000), (1200, 8820), (3000, 30000)])

    def test_each_account_lists_its_own_purchases_the_newest_first(self):
        self.assertEqual(self.page("", userid="77"), [], "no purchase yet")
        member = self.page("", userid="10086")
        self.assertEqual([(r["money"], r["pay_type"]) for r in member], [(1000, "web"), (8820, "store"), (30000, "card")])
        self.assertTrue(all(r["pay_time"] < time.strftime("%Y-%m-%d") for r in member), "earlier days")
        self.card_payment("o77a", 77, 10)
        self.card_payment("o78", 78, 3)
        self.card_payment("o77b", 77, 2)
        today = time.strftime("%Y-%m-%d")
        records = self.page("", userid="77")
        self.assertEqual([(r["order_id"], r["user_id"], r["point"], r["money"], r["pay_type"]) for r in records],
                         [("o77b", "77", 200, 2000, "card"), ("o77a", "77", 1000, 10000, "card")])
        self.assertTrue(all(r["pay_time"].startswith(today) and r["month"] == today[:7] for r in records))
        self.assertEqual([r["order_id"] for r in self.page("", userid="78")], ["o78"])
        self.assertEqual(self.page("", userid="10086"), member, "another account's purchases are not the member's")

    def test_records_carry_order_user_points_and_money(self):
        self.service.post("/web/purchaseRecords", {"count": 3, "points": [1999, 5]})
        records = self.page("", userid="77")
        self.assertEqual([(r["p_order_id"], r["user_id"], r["point"], r["money"]) for r in records],
                         [("P00000", "77", 1999, 19990), ("P00001", "77", 5, 50), ("P00002", "77", 1999, 19990)])

    def test_result_pages_of_the_web_recharge(self):
        for path, text in (("phonepay.php?result=succ", "充值结果：succ"), ("phonepay.php?result=error", "充值结果：error"),
                           ("wiresucc.php", "充值成功"), ("wiresucc.php?order=1", "充值成功")):
            with self.subTest(path=path):
                status, headers, body = self.fetch(self.roots["pay"] + path)
                self.assertEqual(status, 200)
                self.assertIn("text/html", headers["Content-Type"])
                self.assertIn(text, body.decode("utf-8"))
        status, _, body = self.fetch(self.roots["pay"] + "phonepay.php", data=b"userid=1&cardnum=2",
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual((status, body), (200, b"1"))

    def test_password_change_checks_m(self):
        def change(m):
            form = urllib.parse.urlencode({"user": "9", "pw": "old", "npw": "new", "m": m, "ip": "1.2.3.4"}).encode()
            return self.fetch(self.roots["login"] + "api/chkpwd.php", data=form,
                              headers={"Content-Type": "application/x-www-form-urlencoded"})[2]
        self.assertEqual(change(md5("9old1.2.3.4" + SALTS["passwordChangeSalt"])), b"2")
        self.assertEqual(change("x"), b"-1")


class OutsideLoginRoutesTest(AccountRoutesBase):
    def authorize(self, path, pairs=None):
        status, body = self.get("outsideLogin", path, pairs or {})
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_queued_outcomes_then_success(self):
        for outcome in ("cancel", "failure", "expired", "refused"):
            self.service.post("/web/outsideLoginNext", {"service": "qq", "outcome": outcome})
        seen = [self.authorize("qq/authorize") for _ in range(5)]
        self.assertEqual([a["outcome"] for a in seen], ["cancel", "failure", "expired", "refused", "success"])
        self.assertEqual(seen[3]["code"], 2)
        self.assertTrue(seen[4]["openid"] and seen[4]["access_token"])

    def test_bridges_check_value_and_issued_token(self):
        qq = self.authorize("qq/authorize")
        chirplet = self.authorize("chirplet/authorize")
        facebook = self.authorize("facebook/authorize")
        me = self.authorize("facebook/me", {"access_token": facebook["access_token"]})
        twitter = self.authorize("twitter/authorize")
        salt = SALTS["outsideLoginSalt"]
        tw = twitter["oauth_token"]
        cases = [  # (role, path, good pairs, key of the check value)
            ("qqBridge", "qqApp/mInterface.php",
             {"openid": qq["openid"], "access_token": qq["access_token"], "keyid": "1",
              "sign": md5(qq["openid"] + qq["access_token"] + SALTS["qqBridgeSalt"])}, "sign"),
            ("passport", "chirplet/IosApi.php",
             {"nimbra_uid": chirplet["uid"], "nimbra_token": chirplet["access_token"],
              "chk": md5(chirplet["uid"] + chirplet["access_token"] + salt)}, "chk"),
            ("passport", "facebook/faceb_reg.php",
             {"fb_uid": me["id"], "fb_token": facebook["access_token"],
              "chk": md5(me["id"] + facebook["access_token"] + salt)}, "chk"),
            ("passport", "twitter/twitter_reg.php",
             {"token": tw, "secret": "s", "verifier": "v", "chk": md5(tw.split("-")[0] + tw + salt)}, "chk"),
        ]
        for role, path, pairs, check in cases:
            with self.subTest(path=path):
                self.assertEqual(self.get_json(role, path, pairs),
                                 {"result": "succ", "user_id": 20001, "user_pwd": "outside-pw"})
                self.assertEqual(self.get_json(role, path, {**pairs, check: "0" * 32})["code"], 4)
        unknown = {"nimbra_uid": "1", "nimbra_token": "t", "chk": md5("1t" + salt)}
        self.assertEqual(self.get_json("passport", "chirplet/IosApi.php", unknown)["code"], 3)
        self.assertEqual(self.authorize("facebook/me", {"access_token": qq["access_token"]})["outcome"], "failure")

    def test_password_login_answers_xml(self):
        self.service.post("/web/outsideAccount", {"user_id": 20002, "user_pwd": "a<b"})
        good = {"username": "weibo", "password": "pw", "chk": md5("weibopw" + SALTS["chirpletPasswordSalt"])}
        status, body = self.get("passport", "chirplet/clientsso.php", good)
        self.assertIn("<user_id>20002</user_id><password>a&lt;b</password>", body.decode("gb18030"))
        status, body = self.get("passport", "chirplet/clientsso.php", {**good, "chk": "x"})
        self.assertIn("<result>fail</result>", body.decode("gb18030"))
