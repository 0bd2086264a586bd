import base64
import hashlib
import json
import unittest
import urllib.parse

from .test_web import WebTestBase

SALT_A = "AB12CD34-EF56GH7-IJ89K-LM01NO23P"
SALT_B = SALT_A[1:]


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class PaymentTestBase(WebTestBase):
    def setUp(self):
        super().setUp()
        self.service.post("/web/configure", {"payASalt": SALT_A, "payBSalt": SALT_B})

    def post_form(self, url, pairs):
        status, _, body = self.fetch(url, data=urllib.parse.urlencode(pairs).encode(),
                                     headers={"Content-Type": "application/x-www-form-urlencoded; charset=utf-8"})
        return status, body

    def post_json(self, url, pairs):
        status, body = self.post_form(url, pairs)
        self.assertEqual(status, 200)
        return json.loads(body.decode("utf-8"))

    def buy(self, product="com.Lumora.InAppPurchase.oneExt"):
        return self.post_json(self.roots["store"] + "buy", [("device", "dev-1"), ("product", product), ("quantity", "1")])

    def submit(self, transaction_id, receipt_text, user="1001", sign=None):
        return self.post_json(self.roots["payment"] + "iospayNew.php", [
            ("userid", user), ("transaction_id", transaction_id),
            ("sign", sign if sign is not None else md5(user + "12" + "card" + SALT_A)),
            ("clientid", "12"), ("paytype", "card"), ("hallid", "0"), ("receipt", receipt_text), ("mac", "dev-1")])


class StoreRouteTest(PaymentTestBase):
    def test_products_answer_known_ones_in_asked_order_and_name_the_rest(self):
        reply = self.post_json(self.roots["store"] + "products", [
            ("product", "com.Lumora.InAppPurchase.twoExt"), ("product", "nope"),
            ("product", "com.Lumora.InAppPurchase.oneExt")])
        self.assertEqual([p["identifier"] for p in reply["products"]],
                         ["com.Lumora.InAppPurchase.twoExt", "com.Lumora.InAppPurchase.oneExt"])
        self.assertEqual(reply["invalid"], ["nope"])
        self.assertIn("==", reply["products"][0]["description"])

    def test_purchase_outcomes_follow_the_queue_then_default_to_purchased(self):
        self.service.post("/web/storeOutcomes", {"outcomes": [
            {"state": "failed", "error": "cancelled"}, {"state": "restored"},
            {"state": "purchased", "transactionId": None}]})
        cases = [("failed", False, "cancelled"), ("restored", True, None), ("purchased", False, None),
                 ("purchased", True, None)]
        for state, has_id, error in cases:
            reply = self.buy()
            self.assertEqual(reply["state"], state)
            self.assertEqual("transaction_id" in reply, has_id)
            self.assertEqual(reply.get("error"), error)
            if state != "failed":
                self.assertTrue(base64.b64decode(reply["receipt"]))
        self.assertEqual(self.buy("unknown.product"), {"state": "failed", "error": "paymentInvalid"})

    def test_transaction_ids_exceed_32_bits_and_differ(self):
        first, second = self.buy()["transaction_id"], self.buy()["transaction_id"]
        self.assertNotEqual(first, second)
        self.assertGreater(int(first), 2 ** 32)


class ReceiptRouteTest(PaymentTestBase):
    def test_receipt_checks_in_order_and_credits_once(self):
        bought = self.buy()
        tid = bought["transaction_id"]
        unpadded = bought["receipt"].rstrip("=")
        other = self.buy()
        cases = [
            # (transaction id, receipt text, user, sign, result, reason)
            (tid, unpadded, "1001", "0" * 32, "fail", 2),
            (tid, other["receipt"], "1001", None, "fail", 4),
            (tid, "not base64!", "1001", None, "fail", 4),
            (tid, unpadded, "0", None, "fail", 10),
            (tid, unpadded, "1001", None, "succ", 0),
            (tid, bought["receipt"], "1001", None, "fail", 8),
        ]
        for transaction_id, receipt, user, sign, result, reason in cases:
            with self.subTest(receipt=receipt[:10], user=user, sign=sign):
                reply = self.submit(transaction_id, receipt, user, sign)
                self.assertEqual((reply["transaction_id"], reply["result"], reply["reason"]),
                                 (transaction_id, result, reason))
        credits = self.service.post("/web/payCredits")["credits"]
        self.assertEqual(credits, [{"transaction_id": tid, "user_id": "1001",
                                    "product_id": "com.Lumora.InAppPurchase.oneExt", "hallid": "0"}])
        record = self.requests()[-1]
        self.assertEqual(record["expectedReceipt"], unpadded)
        self.assertTrue(record["signatureValid"])

    def test_a_forged_receipt_is_refused(self):
        payload = json.dumps({"transaction_id": "1", "product_id": "x"}).encode() + b"." + b"0" * 64
        reply = self.submit("1", base64.b64encode(payload).decode())
        self.assertEqual((reply["result"], reply["reason"]), ("fail", 4))


class PayChecksTest(PaymentTestBase):
    def test_signatures_are_checked_with_salt_a_and_b(self):
        user, mac = "1001", "dev-1"
        good_state = md5(user + mac + "12" + SALT_A)
        good_ready = md5(user + mac + "12" + "p1" + SALT_A)
        good_order = md5(user + "10" + "1700000000" + "12" + "payeco" + SALT_B)
        cases = [
            ("getPayState.php", [("user_id", user), ("mac", mac), ("clientid", "12")], good_state),
            ("getPayReady.php", [("user_id", user), ("mac", mac), ("clientid", "12"), ("product_id", "p1")],
             good_ready),
            ("payeco/payecodetail.php", [("user_id", user), ("money", "10"), ("time", "1700000000"),
                                         ("pid", "12"), ("pay_type", "payeco")], good_order),
        ]
        for path, pairs, sign in cases:
            for given, valid in ((sign, True), ("f" * 32, False)):
                with self.subTest(path=path, valid=valid):
                    self.service.post("/reset")
                    self.service.post("/web/configure", {"payASalt": SALT_A, "payBSalt": SALT_B})
                    status, body = self.post_form(self.roots["payment"] + path, pairs + [("sign", given)])
                    self.assertEqual(status, 200)
                    record, = self.requests()
                    self.assertEqual(record["expectedSign"], sign)
                    self.assertEqual(record["signatureValid"], valid)
                    text = body.decode("utf-8")
                    if path == "getPayState.php":
                        self.assertEqual(len(json.loads(text)["list"]), 6 if valid else 0)
                    elif path == "getPayReady.php":
                        self.assertEqual(json.loads(text)["reason_type"], 0 if valid else 1)
                    else:
                        self.assertEqual("<error>" in text, not valid)

    def test_payable_list_can_be_set(self):
        self.service.post("/web/payableProducts", {"list": ["b", "a"]})
        pairs = [("user_id", "1"), ("mac", "m"), ("clientid", "12"), ("sign", md5("1m12" + SALT_A))]
        self.assertEqual(self.post_json(self.roots["payment"] + "getPayState.php", pairs), {"list": ["b", "a"]})

    def test_order_document_escapes_the_fields(self):
        pairs = [("user_id", "<1>"), ("money", "&"), ("time", "1"), ("pid", "12"), ("pay_type", "payeco")]
        sign = md5("<1>&1" + "12" + "payeco" + SALT_B)
        _, body = self.post_form(self.roots["payment"] + "payeco/payecodetail.php", pairs + [("sign", sign)])
        self.assertIn(b"<user>&lt;1&gt;</user><money>&amp;</money>", body)


class CardPaymentRouteTest(PaymentTestBase):
    ORDER = "<order><id>abc</id><user>1001</user><money>10</money><time>1</time></order>"

    def pay(self, order=ORDER, mode="01", action="pay", card="6222000000000000"):
        status, body = self.post_form(self.roots["payment"] + "payeco/pay.php",
                                      [("order", order), ("mode", mode), ("action", action), ("card", card)])
        self.assertEqual(status, 200)
        self.assertIn(b'encoding="UTF-8"', body)
        return body.decode("utf-8")

    def test_outcomes_follow_the_queue_then_succeed(self):
        self.service.post("/web/cardResults", {"results": ["failure", "cancel", "noDesc"]})
        expected = ["<respCode>0051</respCode><respDesc>余额不足</respDesc>",
                    "<respCode>0003</respCode><respDesc>用户取消支付</respDesc>",
                    "<respCode>0000</respCode></response>",
                    "<respCode>0000</respCode><respDesc>支付成功</respDesc>"]
        for text in expected:
            with self.subTest(text=text):
                self.assertIn(text, self.pay())
        self.assertEqual([r["outcome"] for r in self.requests()], ["failure", "cancel", "noDesc", "success"])
        self.assertEqual(self.service.post("/web/cardPayments")["payments"],
                         [{"order": "abc", "card": "6222000000000000"}])

    def test_a_user_or_money_that_is_no_plain_number_credits_nothing(self):
        balance = lambda: self.service.post("/world/account", {"user_id": 1001})["balance"]
        before = balance()
        for index, (user, money) in enumerate([("1001", "²"), ("²", "10"), ("1001", "-10"), ("1001", "1e3"),
                                               ("1001", "1234567")]):
            with self.subTest(user=user, money=money):
                order = f"<order><id>o{index}</id><user>{user}</user><money>{money}</money><time>1</time></order>"
                self.assertIn("<respCode>0000</respCode>", self.pay(order=order))
        self.assertEqual(balance(), before)
        self.pay(order="<order><id>o9</id><user>1001</user><money>10</money><time>1</time></order>")
        self.assertEqual(balance(), before + 10000)

    def test_cancel_bad_orders_and_modes(self):
        cases = [
            ({"action": "cancel"}, "0003", "cancel"),
            ({"order": "<order><error>sign</error></order>"}, "0030", "badOrder"),
            ({"order": "not xml <"}, "0030", "badOrder"),
            ({"order": ""}, "0030", "badOrder"),
            ({"mode": "02"}, "0031", "badMode"),
        ]
        for args, code, outcome in cases:
            with self.subTest(args=args):
                self.assertIn(f"<respCode>{code}</respCode>", self.pay(**args))
                self.assertEqual(self.requests()[-1]["outcome"], outcome)
        self.assertEqual(self.service.post("/web/cardPayments")["payments"], [])


if __name__ == "__main__":
    unittest.main()
