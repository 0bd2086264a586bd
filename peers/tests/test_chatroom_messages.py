import struct
import time
import unittest

from Cryptodome.Cipher import AES

from peers import chatroom, roommsg
from peers.base import CommandError
from peers.tests.support import wait_for
from peers.tests.test_chatroom_entry import ChatRoomTestCase, text

AUDIO = {"codec": 4, "sample_rate": 44100, "kbps": 64, "channels": 2, "bits": 16, "channel_id": 1}
VIDEO = {"codec": 5, "fps": 15, "width": 320, "height": 240, "bit_count": 24, "channel_id": 2}
AUDIO_WIRE = struct.pack("<BiHBBi", 4, 44100, 64, 2, 16, 1)
VIDEO_WIRE = struct.pack("<BBHHHi", 5, 15, 320, 240, 24, 2)


def body_size(code, fields, check=True):
    return len(roommsg.encode(code, fields, check)) - 2


class LayoutTest(unittest.TestCase):
    """Layouts the tables pin down, through the encoder."""

    def test_int64_is_low_word_first(self):
        self.assertEqual(roommsg.encode(5529, {"user_id": 2 ** 32 + 2})[2:10].hex(), "0200000001000000")

    def test_text_holds_at_most_size_minus_one_bytes(self):
        self.assertEqual(body_size(5336, {"nickname": "n" * 20}), 8 + 22 + 2)
        with self.assertRaises(roommsg.EncodeError):
            roommsg.encode(5336, {"nickname": "n" * 21})
        unchecked = roommsg.encode(5336, {"nickname": "n" * 21, "photo": 5}, check=False)
        self.assertEqual(unchecked[10:12], b"\x15\x00")  # a 21-byte nickname for the client to refuse

    def test_chat_line(self):
        body = roommsg.encode(5383, {"room_id": 7, "target_id": 0, "mood": "m", "content": "hi",
                                     "inner_sender_id": 42, "inner_target_id": 2001, "chat_kind": 0,
                                     "last_sender_id": 42})
        expected = (struct.pack("<HIq", 5383, 7, 0) + struct.pack("<HH", 24, 1) + b"m"
                    + struct.pack("<H", 0) + b"hi" + struct.pack("<qqBq", 42, 2001, 0, 42))
        self.assertEqual(body, expected)

    def test_broadcast_sends_its_terminating_zero(self):
        self.assertEqual(roommsg.encode(5360, {"sender_id": 1, "text": "abc"})[10:].hex(), "0400" "61626300")

    def test_microphone_and_speaker_record_sizes(self):
        mic_video = {"kind": 0, "index": 0, "has_video": 1}
        cases = [
            (5413, {"mics": [{"kind": 2, "index": 3}]}, 2 + 2),
            (5413, {"mics": [{"kind": 0, "index": 1, "has_video": 0}]}, 2 + 28),
            (5413, {"mics": [mic_video]}, 2 + 35),
            (5413, {"mics": [{"kind": 2}, mic_video]}, 2 + 2 + 35),
            (5415, {"speakers": [{"speaker_id": 0, "has_audio": 1}]}, 1 + 17),
            (5415, {"speakers": [{"speaker_id": 9, "has_audio": 1, "audio": AUDIO,
                                  "has_video": 1, "video": VIDEO}]}, 1 + 44),
        ]
        for code, fields, size in cases:
            with self.subTest(code=code, fields=fields):
                self.assertEqual(body_size(code, fields), size)
        speaker = roommsg.encode(5415, cases[-1][1])
        self.assertEqual(speaker[20:], b"\x01" + AUDIO_WIRE + b"\x01" + VIDEO_WIRE)

    def test_counts_and_lengths_follow_the_data_unless_given(self):
        self.assertEqual(roommsg.encode(5348, {"users": [{"user_id": 1}, {"user_id": 2}]})[2], 2)
        self.assertEqual(roommsg.encode(5348, {"count": 200, "users": [{"user_id": 1}]})[2:].hex(),
                         "c8" "0100000000000000")
        lying = roommsg.encode(5383, {"inner_length": 5000, "content": "x"})
        self.assertEqual(struct.unpack_from("<H", lying, 14)[0], 5000)
        self.assertEqual(roommsg.encode(5509, {"length": 9999, "data": "00" * 16})[2:6], struct.pack("<I", 9999))

    def test_user_list_records_carry_their_length_and_extra_values(self):
        user = {"user_id": 5, "nickname": "ab", "extras": [0x01020304, "aabbcc"]}
        body = roommsg.encode(5591, {"last": 1, "kinds": [2, 4], "users": [user]})
        fixed = struct.pack("<qI", 5, 2) + b"ab" + bytes(2 + 4 + 1 + 1)
        record = fixed + struct.pack("<I", 0x01020304) + struct.pack("<I", 3) + bytes.fromhex("aabbcc")
        self.assertEqual(body[2:], b"\x01" + struct.pack("<II", 1, 2) + b"\x02\x04"
                         + struct.pack("<I", len(record)) + record)
        broken = roommsg.encode(5591, {"kinds": [2, 4], "users": [dict(user, padding="00")]})
        self.assertEqual(len(broken), len(body) + 1)
        self.assertEqual(roommsg.decode(broken)["unfit"], ["users"])

    def test_user_extra_records_are_tagged(self):
        body = roommsg.encode(5590, {"records": [{"user_id": 5, "peer_level": 3, "applaud": 7,
                                                  "professions": [{"type": 1, "level": 2, "growth": 300}]}]})
        record = (struct.pack("<q", 5) + bytes([8, 3]) + bytes([50]) + struct.pack("<I", 7)
                  + bytes([84]) + struct.pack("<I", 8) + struct.pack("<BBxxi", 1, 2, 300))
        self.assertEqual(body[2:], b"\x00" + struct.pack("<II", 1, len(record)) + record)

    def test_extension_block(self):
        gift = {"gift_name": "rose", "use_count": 10, "count_a": 2, "count_b": 1}
        plain = roommsg.encode(5587, gift)
        self.assertEqual(plain[-4:], bytes(4))
        tagged = roommsg.encode(5587, dict(gift, extension="0d" "0001"))  # kind 5, then kind 0 and a byte
        self.assertEqual(tagged[-7:].hex(), "03000000" "0d0001")
        self.assertEqual(roommsg.decode(tagged)["fields"]["extension"], "0d0001")
        self.assertTrue(roommsg.decode(roommsg.encode(5587, dict(gift, extension="02")))["short"])

    def test_decoder_marks_what_does_not_fit(self):
        cases = {
            "type alone": (struct.pack("<H", 5363), {"short": True}),
            "oversize text": (struct.pack("<H", 5335) + text("x" * 11), {"oversize": ["version"]}),
            "list beyond the body": (struct.pack("<HqB", 5554, 1, 3) + b"\x01" + text("v"),
                                     {"unfit": ["entries"], "short": True}),
            "unknown type": (struct.pack("<H", 5999), {"unknown": True}),
            "trailing bytes": (struct.pack("<Hq", 5385, 1) + b"\xff", {"trailing": "ff"}),
        }
        for name, (body, marks) in cases.items():
            with self.subTest(name):
                decoded = roommsg.decode(body)
                for key, value in marks.items():
                    self.assertEqual(decoded.get(key), value)


# One row per room operation: the body the client sends and the fields the server records.
OPERATIONS = [
    (struct.pack("<HIqqBi", 5408, 0, 2001, 42, 0, 3),
     {"room_id": 0, "target_id": 2001, "sender_id": 42, "flower_index": 3}),
    (struct.pack("<HIq", 5383, 7, 2001) + struct.pack("<HH", 24, 1) + b"m" + struct.pack("<H", 0)
     + b"hi" + struct.pack("<qqBq", 42, 2001, 1, 42),
     {"room_id": 7, "target_id": 2001, "inner_length": 24, "mood": "m", "control": "", "content": "hi",
      "inner_sender_id": 42, "inner_target_id": 2001, "chat_kind": 1, "last_sender_id": 42}),
    (struct.pack("<HqBB", 5363, 42, 1, 1), {"user_id": 42, "state_kind": 1, "value": 1}),
    (struct.pack("<HqBqi", 5551, 42, 4, 2001, 60) + text("spam"),
     {"operator_id": 42, "operation": 4, "user_id": 2001, "parameter": 60, "reason": "spam"}),
    (struct.pack("<Hq", 5385, 42), {"user_id": 42}),
    (struct.pack("<Hq", 5387, 42), {"user_id": 42}),
    (struct.pack("<HqIHiH", 5410, 42, 7, 3, 1, 0),
     {"operator_id": 42, "room_id": 7, "property_type": 3, "value": 1, "length": 0, "data": ""}),
    (struct.pack("<HqH", 5360, 42, 4) + b"abc\x00", {"sender_id": 42, "length": 4, "text": "abc"}),
    (struct.pack("<Hq", 5377, 42) + text("topic") + text("欢迎") + text("pw") + b"\x01",
     {"operator_id": 42, "topic": "topic", "salutatory": "欢迎", "extra_password": "pw", "locked": 1}),
    (struct.pack("<HIqHqqHq", 5384, 7, 2001, 18, 42, 2001, 5, 42),
     {"room_id": 7, "target_id": 2001, "inner_length": 18, "inner_sender_id": 42,
      "inner_target_id": 2001, "general_type": 5, "data": "", "last_sender_id": 42}),
    (struct.pack("<HqB", 5554, 42, 2) + b"\x01" + text("nick") + b"\x02" + text("sign"),
     {"user_id": 42, "count": 2, "entries": [{"info_type": 1, "value": "nick"},
                                             {"info_type": 2, "value": "sign"}]}),
    (struct.pack("<HqB", 5554, 42, 0), {"user_id": 42, "count": 0, "entries": []}),
    (struct.pack("<Hq", 5340, 42), {"user_id": 42}),
    (struct.pack("<HqHqB", 5418, 42, 3, 2001, 1),
     {"user_id": 42, "operation": 3, "target_id": 2001, "value": 1}),
    (struct.pack("<HqqB", 5355, 42, 2001, 1), {"user_id": 42, "target_id": 2001, "mic_index": 1}),
    (struct.pack("<Hq", 5347, 42), {"user_id": 42}),
    (struct.pack("<HqBB", 5353, 42, 5, 6), {"user_id": 42, "value_a": 5, "value_b": 6}),
    (struct.pack("<HqBHH", 5420, 42, 1, 2, 1), {"user_id": 42, "mic_index": 1, "control_type": 2, "state": 1}),
    (struct.pack("<HqBBB", 5421, 42, 1, 0, 1), {"user_id": 42, "value_a": 1, "value_b": 0, "value_c": 1}),
    (struct.pack("<Hq", 5411, 2001), {"user_id": 2001}),
    (struct.pack("<HqHB", 5403, 42, 9, 1), {"user_id": 42, "value_a": 9, "value_b": 1}),
    (struct.pack("<HBqBqB", 5415, 1, 0, 1, 42, 1) + AUDIO_WIRE + b"\x01" + VIDEO_WIRE,
     {"count": 1, "speakers": [{"destination_id": 0, "mic_index": 1, "speaker_id": 42, "has_audio": 1,
                                "audio": AUDIO, "has_video": 1, "video": VIDEO}]}),
    (struct.pack("<Hqq", 5330, 42, 2001), {"requester_id": 42, "target_id": 2001}),
    (struct.pack("<Hqq", 5331, 42, 2001), {"user_id": 42, "requester_id": 2001}),
    (struct.pack("<Hqq", 5333, 42, 2001), {"first_id": 42, "second_id": 2001}),
    (struct.pack("<HqiH", 5542, 42, 100, 2), {"user_id": 42, "value_a": 100, "value_b": 2}),
    (struct.pack("<Hqqi", 5523, 42, 2001, 3) + text("rose") + struct.pack("<i", 3),
     {"user_id": 42, "target_id": 2001, "gift_id": 3, "gift_name": "rose", "count": 3}),
    (struct.pack("<HqqiI", 5586, 42, 2001, 3, 4) + b"rose" + struct.pack("<iBII", 3, 0, 0, 0),
     {"user_id": 42, "target_id": 2001, "gift_id": 3, "gift_name": "rose", "count": 3,
      "option": 0, "note": "", "extension": ""}),
    (struct.pack("<Hq", 5530, 42) + text("me") + struct.pack("<q", 0) + text("") + bytes(6)
     + struct.pack("<HHH", 26, 0, 0) + b"hello" + struct.pack("<qqB", 42, 0, 0),
     {"sender_id": 42, "sender_name": "me", "target_id": 0, "target_name": "", "marks": [0] * 6,
      "inner_length": 26, "mood": "", "control": "", "content": "hello", "inner_sender_id": 42}),
]

# Every type the client's dispatcher handles, with fields to send.
SERVER_SAMPLES = {
    5330: {"requester_id": 2001, "target_id": 42},
    5332: {"answer": 1, "first_id": 2001, "second_id": 42},
    5333: {"first_id": 2001, "second_id": 42},
    5336: {"visitor_id": 900001, "nickname": "游客", "photo": 2},
    5341: {"user_id": 42, "result": 0x0105},
    5348: {"users": [{"user_id": 2001}, {"user_id": 2002}]},
    5349: {"user_id": 2001, "target_id": 42},
    5354: {"user_id": 2001, "minutes": 10, "mic_index": 1},
    5360: {"sender_id": 2001, "text": "broadcast line"},
    5362: {"result": 1, "operator_id": 42, "operation": 4, "user_id": 2001, "text": "done"},
    5363: {"user_id": 2001, "state_kind": 1, "value": 1},
    5370: {"operator_id": 2001, "user_id": 42, "operation": 2, "description": "kicked"},
    5374: {"user_id": 2001, "state": 3},
    5378: {"operator_id": 2001, "topic": "t", "salutatory": "s", "extra_password": "p", "locked": 1},
    5379: {"operator_id": 2001, "topic": "t", "salutatory": "s"},
    5382: {"user_id": 2001, "leave_type": 1, "reason": "bye"},
    5383: {"room_id": 7, "target_id": 42, "mood": "😀", "control": "ff:,B,0,0|", "content": "私聊",
           "inner_sender_id": 2001, "inner_target_id": 42, "chat_kind": 1, "last_sender_id": 2001},
    5384: {"room_id": 7, "target_id": 42, "inner_sender_id": 2001, "inner_target_id": 42,
           "general_type": 3, "data": "0102", "last_sender_id": 2001},
    5386: {"user_id": 42, "entries": [{"user_id": 9, "value_a": 1, "value_b": 2}]},
    5388: {"user_id": 42, "entries": [{"value": 9, "value_a": 1, "value_b": 2, "value_c": 3}]},
    5408: {"target_id": 42, "sender_id": 2001, "flower_index": 2},
    5410: {"operator_id": 2001, "room_id": 7, "property_type": 4, "value": 1, "data": "aa"},
    5412: {"user_id": 2001, "state": -1},
    5413: {"mics": [{"kind": 0, "index": 0, "has_video": 1, "audio_codec": 4, "sample_rate": 44100,
                     "kbps": 64, "channels": 2, "bits": 16, "video_codec": 5, "fps": 15,
                     "video_value": 7, "video_byte": 1, "state": 1, "time_length": 30,
                     "manager_id": 2001, "speak_time": 12}, {"kind": 2, "index": 1}]},
    5414: {"result": 2, "user_id": 42},
    5415: {"speakers": [{"destination_id": 0, "mic_index": 0, "speaker_id": 2001, "has_audio": 1,
                         "audio": AUDIO, "has_video": 0}]},
    5419: {"target_id": 42, "operation": 3, "result": 0, "user_id": 2001},
    5420: {"user_id": 2001, "mic_index": 1, "control_type": 0x0102, "state": 1},
    5424: {"title": "pairs", "pairs_a": [{"name": "a", "text": "1"}], "pairs_b": []},
    5451: {"sender_id": 2001, "sender_name": "s", "target_id": 42, "target_name": "t",
           "marks": [1, 2, 3, 4, 5, 6], "run": "0a0b", "content": "loud", "inner_sender_id": 2001},
    5508: {"step": 1, "user_id": 42, "word_count": 4, "material": "11" * 16},
    5509: {"data": "22" * 32},
    5512: {"first_id": 1, "second_id": 2, "value": 3},
    5516: {"token": 5, "result": 0, "topic": "t", "room_state": 1, "room_property": 2 ** 40},
    5519: {"user_id": 123456, "nickname": "", "photo": 1, "attribute_a": 2, "user_state": 0x0300000C,
           "attribute_b": 4},
    5520: {"users": [{"user_id": 123456, "nickname": "", "user_state": 8, "extra": 9}]},
    5524: {"result": 0, "user_id": 42, "target_id": 2001, "gift_id": 3, "gift_name": "rose", "count": 3},
    5525: {"first_id": 1, "second_id": 2, "value": 3, "text": "x", "values": [1, 2, 3, 4, 5],
           "name_a": "a", "name_b": "b"},
    5528: {"sender_id": 1, "sender_name": "a", "target_id": 2, "target_name": "b", "gift_id": 3,
           "gift_name": "g", "passed_a": 4, "passed_b": 5, "sender_marks": [1, 2, 3, 4, 5]},
    5529: {"user_id": 42, "balance": -2},
    5530: {"sender_id": 2001, "sender_name": "s", "marks": [1, 0, 0, 0, 0, 2], "content": "hi",
           "control": "c", "inner_sender_id": 2001},
    5531: {"value": 1},
    5533: {"user_id": 2001, "value": 99},
    5535: {"pack_mark": 1, "user_id": 2001, "user_name": "u", "gift_id": 3,
           "entries": [{"award_count": 1, "award_times": 500, "points": 10}]},
    5536: {"user_id": 2001, "user_name": "u", "gift_id": 3, "use_count": 2, "points": 2 ** 33},
    5537: {"pack_mark": 1, "user_id": 2001, "user_name": "u", "gift_id": 3, "max_times": 10,
           "entries": [{"multiple": 2, "times": 1}, {"multiple": 5, "times": 0}]},
    5540: {"kind": 0, "known": 0, "user_id": 2001, "level": 5},
    5541: {"change_type": 1, "servers": [{"name": "media-1", "address": 0x0100007F, "port": 5004}]},
    5554: {"user_id": 2001, "entries": [{"info_type": 1, "value": "new nick"}]},
    5587: {"sender_id": 2001, "target_id": 42, "gift_id": 3, "gift_name": "rose", "use_count": 10,
           "count_a": 2, "pack_mark": 1, "pack_begin": 100, "count_b": 1, "text_a": "a",
           "text_b": "b", "byte": 1, "note": "n"},
    5588: {"user_id": 2001, "user_name": "u", "gift_id": 3, "use_count": 2, "points": 9, "note": "n"},
    5589: {"sender_id": 1, "sender_name": "a", "target_id": 2, "target_name": "b", "gift_id": 3,
           "gift_name": "g", "use_count": 4, "passed": 5, "sender_marks": [1, 2, 3, 4, 5],
           "target_marks": [5, 4, 3, 2, 1], "note": "n"},
    5590: {"last": 1, "records": [{"user_id": 2001, "peer_level": 3, "vip_level": 1, "seller": 1,
                                   "applaud": 5, "baby": 6, "master": 7, "wealth_god": 8,
                                   "professions": [{"type": 1, "level": 2, "growth": 3}]}]},
    5591: {"last": 1, "kinds": [0, 4], "users": [{"user_id": 2001, "nickname": "n", "photo": 1,
                                                  "user_state": 2, "voice_state": 1, "power": 3,
                                                  "extras": [7, "0102"]}]},
}


def contains(actual, expected):
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(contains(actual.get(k), v) for k, v in expected.items())
    if isinstance(expected, list):
        return isinstance(actual, list) and len(actual) == len(expected) and all(
            contains(a, e) for a, e in zip(actual, expected))
    return actual == expected


class CatalogueTest(unittest.TestCase):
    def test_docstring_lists_every_message_as_the_encoder_takes_it(self):
        documented = " ".join(chatroom.__doc__.split())
        for line in roommsg.catalogue_lines():
            with self.subTest(line.split(":")[0]):
                self.assertIn(line, documented)


class MessageExchangeTest(ChatRoomTestCase):
    def test_every_room_operation_is_decoded_in_arrival_order(self):
        client = self.logged_in()
        client.send(*[body for body, _fields in OPERATIONS])
        received = self.messages(1 + len(OPERATIONS))[1:]
        for (body, fields), record in zip(OPERATIONS, received):
            code = struct.unpack_from("<H", body)[0]
            with self.subTest(code=code):
                self.assertEqual((record["type"], record["hex"]), (code, body.hex()))
                self.assertTrue(contains(record["fields"], fields), record["fields"])
                for mark in ("short", "oversize", "unfit", "unknown", "trailing", "before_login"):
                    self.assertNotIn(mark, record)

    def test_every_dispatched_type_can_be_sent(self):
        self.assertEqual(sorted(SERVER_SAMPLES), roommsg.SENT_BY_SERVER)
        client = self.logged_in()
        for code, fields in SERVER_SAMPLES.items():
            with self.subTest(code=code):
                sent = self.peer.command("send", {"type": code, "fields": fields})["bodies"][0]
                body = client.body()
                self.assertEqual(body.hex(), sent)
                decoded = roommsg.decode(body)
                self.assertEqual(decoded["type"], code)
                self.assertTrue(contains(decoded["fields"], fields), decoded)
                self.assertEqual(set(decoded) - {"type", "name", "fields"}, set())

    def test_several_messages_in_one_write_and_refusals(self):
        client = self.logged_in()
        self.peer.command("send", {"messages": [{"type": 5531, "fields": {"value": n}} for n in range(3)]})
        self.assertEqual([client.body()[2] for _ in range(3)], [0, 1, 2])
        refused = [{"type": 5999}, {"fields": {}}, {"type": 5336, "fields": {"nickname": "n" * 21}},
                   {"type": 5360, "fields": {"text": "x" * 2600}, "check": False},
                   {"type": 5531, "encrypt": "0011"}]
        for args in refused:
            with self.subTest(args), self.assertRaises(CommandError):
                self.peer.command("send", args)


def read_bodies(client, key, count):
    """The next `count` bodies decoded, a 5509's deciphered with `key`."""
    bodies = []
    for _ in range(count):
        body = client.body()
        if struct.unpack_from("<H", body)[0] == 5509:
            length = struct.unpack_from("<I", body, 2)[0]
            body = AES.new(key, AES.MODE_ECB).decrypt(body[6:6 + length])  # zero-padded
        bodies.append(roommsg.decode(body))
    return bodies


class ScriptedRoomTest(ChatRoomTestCase):
    def play_and_read(self, client, key, count):
        return read_bodies(client, key, count)

    def test_room_plays_after_the_agreement(self):
        self.peer.command("autoplay", {"on": True})
        client = self.logged_in(user_id=42, room_id=7, name="me")
        key = client.agree(user_id=42)
        steps = self.play_and_read(client, key, 18)
        self.assertEqual([s["type"] for s in steps],
                         [5591, 5590, 5413, 5415, 5348, 5519, 5383, 5383, 5408, 5587, 5589,
                          5536, 5588, 5530, 5529, 5382, 5360, 5360])
        users = steps[0]["fields"]["users"]
        self.assertEqual((users[0]["user_id"], users[0]["nickname"], len(users)), (42, "me", 4))
        self.assertEqual([m["has_video"] for m in steps[2]["fields"]["mics"][:2]], [1, 0])
        self.assertEqual(steps[3]["fields"]["speakers"][0]["video"]["codec"], 5)
        private = steps[7]["fields"]
        self.assertEqual((private["chat_kind"], private["inner_target_id"], private["content"]),
                         (2, 42, "hi there"), "a whisper to the own user has the whisper's kind")
        self.assertEqual((steps[14]["fields"]["user_id"], steps[14]["fields"]["balance"]), (42, 9800))
        self.assertEqual(steps[15]["fields"]["user_id"], steps[5]["fields"]["user_id"])
        link = steps[16]["fields"]["text"]
        self.assertIn("'http://client.lumora.example/identify/?uid=42'", link)
        self.assertEqual(steps[17]["fields"]["text"], "Show starts at eight")

    def test_room_without_a_key_goes_clear_and_custom_steps_play(self):
        client = self.logged_in()
        self.assertEqual(self.peer.command("play", {})["sent"], 18)
        self.assertEqual({roommsg.decode(client.body())["type"] for _ in range(18)} & {5509}, set())
        self.peer.command("play", {"steps": [{"type": 5529, "fields": {"user_id": 42, "balance": 5}}]})
        self.assertEqual(roommsg.decode(client.body())["fields"]["balance"], 5)

    def test_three_microphone_room(self):
        client = self.logged_in(user_id=42, room_id=7, name="me")
        self.assertEqual(self.peer.command("play", {"room": "three_mics"})["sent"], 3)
        users, mics, speakers = (roommsg.decode(client.body()) for _ in range(3))
        self.assertEqual([u["user_id"] for u in users["fields"]["users"]], [42, 10011, 10012, 10013])
        self.assertEqual([(m["index"], m["has_video"], m["state"]) for m in mics["fields"]["mics"]],
                         [(0, 1, 0), (1, 1, 6), (2, 1, 6), (3, 1, 6)])
        on_mics = [(s["mic_index"], s["speaker_id"], s["audio"]["channel_id"], s["video"]["channel_id"],
                    s["video"]["width"]) for s in speakers["fields"]["speakers"][1:]]
        self.assertEqual(on_mics, [(1, 10011, 102, 103, 176), (2, 10012, 104, 105, 176),
                                   (3, 10013, 106, 107, 176)])
        self.assertEqual(speakers["fields"]["speakers"][0]["speaker_id"], 0)
        with self.assertRaises(Exception):
            self.peer.command("play", {"room": "four_mics"})

    def test_changed_three_microphone_list(self):
        client = self.logged_in(user_id=42, room_id=7, name="me")
        self.assertEqual(self.peer.command("three_mics", {"open": [1, 2], "speakers": [2]})["sent"], 2)
        mics, speakers = (roommsg.decode(client.body()) for _ in range(2))
        self.assertEqual([m["state"] for m in mics["fields"]["mics"]], [0, 6, 6, 0])
        self.assertEqual([(s["mic_index"], s["speaker_id"]) for s in speakers["fields"]["speakers"]],
                         [(0, 0), (1, 0), (2, 10012), (3, 0)])
        for bad in ({"open": [4]}, {"speakers": "1"}, {"open": [True]}):
            with self.subTest(args=bad), self.assertRaises(Exception):
                self.peer.command("three_mics", bad)


class FloodTest(ChatRoomTestCase):
    def chat_line(self, client, key):
        (step,) = read_bodies(client, key, 1)
        self.assertEqual((step["type"], step["fields"]["chat_kind"], step["fields"]["inner_sender_id"]),
                         (5383, 0, 10001))
        return step["fields"]["content"]

    def test_numbered_lines_at_the_rate_until_all_are_sent(self):
        client = self.logged_in(user_id=42, room_id=7, name="me")
        key = client.agree(user_id=42)
        started = self.peer.command("flood", {"rate": 2000, "seconds": 0.5, "text": "Line"})
        self.assertEqual((started["total"], started["rate"]), (1000, 2000.0))
        self.assertEqual([self.chat_line(client, key) for _ in range(1000)], [f"Line {n}" for n in range(1, 1001)])
        state = wait_for(lambda: (lambda s: not s["running"] and s)(self.peer.command("flood_state", {})))
        self.assertEqual((state["sent"], state["error"]), (1000, None))

    def test_a_reader_that_stops_holds_the_sender_back(self):
        client = self.logged_in()
        self.peer.command("flood", {"rate": 100000, "seconds": 60})
        # Nothing is read: the writes wait once the connection's buffers are full.
        def settled():
            before = self.peer.command("flood_state", {})
            time.sleep(0.3)
            after = self.peer.command("flood_state", {})
            return after["sent"] == before["sent"] and after
        held = wait_for(settled, timeout=20)
        self.assertTrue(held["running"])
        self.assertLess(held["sent"], held["total"])
        self.assertEqual(self.peer.command("flood", {"stop": True}), {"stopped": True})
        self.assertEqual(roommsg.decode(client.body())["type"], 5383)  # clear: no key was agreed

    def test_refused_arguments(self):
        self.logged_in()
        for args in ({"rate": 0}, {"rate": 200000}, {"seconds": 0}, {"seconds": 601}, {"rate": True},
                     {"seconds": "1"}):
            with self.subTest(args), self.assertRaises(CommandError):
                self.peer.command("flood", args)


if __name__ == "__main__":
    unittest.main()
