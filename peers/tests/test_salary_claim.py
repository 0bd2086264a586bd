"""The anchor's salary as the unscripted service serves it: a granted claim credits its amount
to the account once, and every balance the service reports shows it afterwards; the record's
online times are hours of a day."""
import unittest
import xml.etree.ElementTree as ET

from .test_gateway import Client as GatewayClient
from .test_web import WebTestBase
from .test_world import Client as ChatClient

ANCHOR, ROOM = 900001, 10001
PAY_CHECKS = "chat/paychecks_v_3_xml.php"


class SalaryClaimTest(WebTestBase):
    def wage(self, **query):
        """The attributes of the pay-check answer's wage element (None without one)."""
        url = self.roots["client"] + PAY_CHECKS + "?" + "&".join(f"{k}={v}" for k, v in query.items())
        status, _, body = self.fetch(url)
        self.assertEqual(status, 200)
        element = ET.fromstring(body.decode("gb18030")).find("wage")
        return None if element is None else dict(element.attrib)

    def record(self):
        return self.wage(hall=ROOM, user=ANCHOR)

    def claim(self):
        return self.wage(hid=ROOM, uid=ANCHOR, recive=1)

    def balances(self):
        """The account's balance as each server reports it: the gateway's user value (what
        the purse and the menu's header ask for), the chat room's own balance at entry and
        the control channel's account."""
        gateway = GatewayClient(self.service.addresses["gateway"])
        try:
            gateway.send(0, 603, {"user_id": ANCHOR, "ticket": 5}, user_id=ANCHOR)
            _, _, (_, _, values) = gateway.receive()
        finally:
            gateway.close()
        room = ChatClient(self.service.addresses["chatroom"][0])
        try:
            room.enter(ROOM, user_id=ANCHOR, name="小雪")
            entered = room.until(lambda kind, fields: kind == 5529)
        finally:
            room.close()
        return {"gateway": values["value_sum"], "chat room": entered["balance"],
                "control": self.balance(ANCHOR)}

    def test_a_granted_claim_credits_its_amount_once_to_every_balance(self):
        before = self.balances()
        self.assertEqual(set(before.values()), {88000}, before)
        record = self.record()
        self.assertEqual((record["is_wage"], record["is_receive"]), ("1", "0"))
        amount = int(record["today_may_receive"])
        self.assertGreater(amount, 0)

        self.assertEqual(self.claim()["recode"], "1")
        self.assertEqual(self.balances(), {server: 88000 + amount for server in before})
        self.assertEqual(self.record()["is_receive"], "1")

        again = self.claim()
        self.assertEqual(again["recode"], "0", "a claimed salary is not paid twice")
        self.assertTrue(again["msg"])
        self.assertEqual(self.balances(), {server: 88000 + amount for server in before})

    def test_a_claim_that_is_not_granted_credits_nothing(self):
        cases = [
            ("refused by script", {"claim": {"recode": "0", "msg": "今日已领取过"}}),
            ("no wage in the record", {"record": {"is_wage": "0"}}),
            ("claimed before", {"record": {"is_receive": "1"}}),
            ("no wage element", {"wage": False}),
            ("an amount that is no number", {"record": {"today_may_receive": "十"}}),
        ]
        for name, control in cases:
            with self.subTest(name):
                self.service.post("/reset")
                self.service.post("/web/payChecks", control)
                self.claim()
                self.assertEqual(self.balance(ANCHOR), 88000)

    def test_the_online_times_are_hours_of_a_day(self):
        record = self.record()
        for key in ("yesterday_online", "today_online"):
            with self.subTest(key):
                self.assertTrue(0 <= float(record[key]) <= 24, record[key])


if __name__ == "__main__":
    unittest.main()
