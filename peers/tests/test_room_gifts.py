import unittest

from peers import roommsg
from peers.base import CommandError
from peers.tests.test_chatroom_entry import ChatRoomTestCase


def gift_request(code, gift_id=3, count=1314, target=10002):
    fields = {"user_id": 42, "target_id": target, "gift_id": gift_id, "gift_name": "玫瑰", "count": count}
    if code == 5586:
        fields.update(option=0, note="")
    return roommsg.encode(code, fields)


class GiftAnswerTest(ChatRoomTestCase):
    def answer(self, client, code):
        return roommsg.decode(client.body_of(code))["fields"]

    def test_scripted_results_answer_requests_in_turn_then_one(self):
        client = self.logged_in()
        self.peer.command("gift_results", {"results": [15, 7]})
        seen = []
        for code, count in ((5523, 1314), (5586, 1314), (5523, 1)):
            client.send(gift_request(code, count=count))
            seen.append(self.answer(client, 5524)["result"])
        self.assertEqual(seen, [15, 7, 1])
        (request, *_rest) = self.records("message", type=5523)[:1]
        self.assertEqual((request["fields"]["target_id"], request["fields"]["gift_id"], request["fields"]["count"]),
                         (10002, 3, 1314))

    def test_unscripted_gifts_are_paid_from_the_account(self):
        client = self.logged_in()
        cases = [  # (gift, count, result, balance after): roses cost 1.5 Zu, cars 500
            (3, 10, 1, 1485), (8, 2, 1, 485), (8, 1, 15, 485), (3, 1, 1, 483)]
        for gift_id, count, result, balance in cases:
            with self.subTest(gift=gift_id, count=count):
                client.send(gift_request(5586, gift_id=gift_id, count=count))
                self.assertEqual(self.answer(client, 5524)["result"], result)
                if result == 1:
                    self.assertEqual(self.answer(client, 5529)["balance"], balance)
                self.assertEqual(self.peer.book.balance(42), balance)

    def test_answer_echoes_the_request_and_an_accepted_gift_changes_the_balance(self):
        client = self.logged_in()
        self.peer.command("gift_results", {"results": [15, 1], "balance": 8686})
        client.send(gift_request(5586, gift_id=8, count=9))
        refused = self.answer(client, 5524)
        self.assertEqual((refused["result"], refused["target_id"], refused["gift_id"], refused["count"]),
                         (15, 10002, 8, 9))
        client.send(gift_request(5586))
        self.assertEqual(self.answer(client, 5524)["result"], 1)
        self.assertEqual(self.answer(client, 5529)["balance"], 8686)

    def test_awards_gifts_of_others_and_balance_commands_send_their_messages(self):
        client = self.logged_in()
        cases = [
            ("award_prop", {"entries": [[2, 0], [5, 3]]}, 5537,
             lambda f: [(e["multiple"], e["times"]) for e in f["entries"]], [(2, 0), (5, 3)]),
            ("award_big", {"user_name": "小明", "gift_id": 8, "times": 50, "points": 5000}, 5535,
             lambda f: (f["user_name"], f["gift_id"], f["entries"][0]["award_times"], f["entries"][0]["points"]),
             ("小明", 8, 50, 5000)),
            ("others_gift", {"gift_id": 8, "gift_name": "跑车", "use_count": 2}, 5589,
             lambda f: (f["sender_id"], f["target_id"], f["gift_name"], f["use_count"]), (10002, 10001, "跑车", 2)),
            ("balance", {"balance": 77}, 5529, lambda f: f["balance"], 77),
        ]
        for name, args, code, pick, expected in cases:
            with self.subTest(command=name):
                self.peer.command(name, args)
                self.assertEqual(pick(self.answer(client, code)), expected)

    def test_bad_scripts_are_refused(self):
        self.logged_in()
        for name, args in [("gift_results", {"results": [1, "x"]}), ("gift_results", {"results": [300]}),
                           ("gift_results", {"balance": "many"}), ("award_prop", {"entries": [[1]]}),
                           ("balance", {"balance": True})]:
            with self.subTest(command=name, args=args), self.assertRaises(CommandError):
                self.peer.command(name, args)


if __name__ == "__main__":
    unittest.main()
