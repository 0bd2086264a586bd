import unittest

from peers import roomchat, roommsg
from peers.roomscript import ANCHOR, FAN, GUEST


class PublicLinesTest(unittest.TestCase):
    def test_every_kind_encodes_and_carries_its_message(self):
        expected = {"chat": (5383, 0), "arrival": (5383, 5), "flower": (5408, None),
                    "broadcast": (5360, None), "fireworks": (5588, None), "notice": (5370, None),
                    "gift_others": (5587, None)}
        self.assertEqual(set(expected), set(roomchat.KINDS))
        for kind, (code, chat_kind) in expected.items():
            with self.subTest(kind=kind):
                step = roomchat.line(kind, 7)
                self.assertEqual(step["type"], code)
                roommsg.encode(step["type"], step["fields"])  # fits its fields
                if chat_kind is not None:
                    self.assertEqual(step["fields"]["chat_kind"], chat_kind)
                    self.assertEqual(step["fields"]["room_id"], 7)

    def test_users_come_first_then_the_lines_repeated_in_order(self):
        steps = roomchat.public_lines(42, 7, "me", kinds=["chat", "flower"], repeat=3)
        self.assertEqual([s["type"] for s in steps], [5591, 5590] + [5383, 5408] * 3)
        users = {u["user_id"] for u in steps[0]["fields"]["users"]}
        self.assertTrue({42, ANCHOR, GUEST, FAN} <= users)
        chats = [s["fields"]["content"] for s in steps if s["type"] == 5383]
        self.assertEqual(len(set(chats)), 3)
        self.assertEqual([s["type"] for s in roomchat.public_lines(42, 7, kinds=["notice"], with_users=False)], [5370])

    def test_refuses_unknown_kinds_and_bad_repeats(self):
        for kinds, repeat in ((["chat", "dance"], 1), (["chat"], 0), (["chat"], 1001), (["chat"], True),
                              (["chat"], "2")):
            with self.subTest(kinds=kinds, repeat=repeat):
                with self.assertRaises(ValueError):
                    roomchat.public_lines(42, 7, kinds=kinds, repeat=repeat)


class ChatRequestsTest(unittest.TestCase):
    def test_only_whole_chat_lines_the_client_sent(self):
        line = {"kind": "message", "type": 5383, "conn": 2,
                "fields": {"target_id": 0, "inner_target_id": 10002, "chat_kind": 2, "content": "悄悄话"}}
        records = [
            {"kind": "message", "type": 5603, "conn": 2, "fields": {}},
            line,
            dict(line, short=True),
            {"kind": "answer", "type": 5383, "fields": {}},
            {"kind": "message", "type": 5383, "conn": 3, "fields": {"content": "hi"}},
        ]
        self.assertEqual(roomchat.chat_requests(records), [
            {"conn": 2, "target": 10002, "kind": 2, "text": "悄悄话"},
            {"conn": 3, "target": 0, "kind": 0, "text": "hi"},
        ])


if __name__ == "__main__":
    unittest.main()
