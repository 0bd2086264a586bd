import struct
import unittest

from peers.push import answer_body, parse_login, push_body
from peers.roomwire import FramingError, cut_mps_frame, pack_mps_frame

# A login for user 1, application type 26: the base (type, reserved, time) and the fields.
LOGIN_FIELDS_USER_1 = bytes.fromhex("0000000000000001" "001a" "00002002" "0101") + bytes(14)


def login(fields=LOGIN_FIELDS_USER_1, stamp=1700000000):
    return bytes.fromhex("0001" "00000000") + struct.pack(">I", stamp) + fields


class PushFrameTest(unittest.TestCase):
    def test_empty_body_frame(self):
        self.assertEqual(pack_mps_frame(b"").hex(), "030006000007")
        self.assertEqual(cut_mps_frame(bytes.fromhex("030006000007")), (b"", 6))

    def test_length_is_big_endian_body_plus_six(self):
        frame = pack_mps_frame(bytes(10))
        self.assertEqual(frame[1:3].hex(), "0010")
        self.assertEqual(cut_mps_frame(frame + b"\x03"), (bytes(10), 16))

    def test_partial_frames_wait(self):
        frame = pack_mps_frame(b"abc")
        for size in range(len(frame)):
            with self.subTest(size=size):
                self.assertIsNone(cut_mps_frame(frame[:size]))

    def test_framing_errors(self):
        cases = {
            "bad start": (b"\x04" + pack_mps_frame(b"abc")[1:], -3),
            "bad end": (pack_mps_frame(b"abc")[:-1] + b"\x08", -5),
            "length below 6": (bytes.fromhex("0300050000"), -4),
            "body above 2560": (b"\x03" + struct.pack(">H", 2567) + bytes(2), -4),
        }
        for name, (data, code) in cases.items():
            with self.subTest(name), self.assertRaises(FramingError) as caught:
                cut_mps_frame(data)
            self.assertEqual(caught.exception.code, code)
        self.assertEqual(len(cut_mps_frame(pack_mps_frame(bytes(2560)))[0]), 2560)


class PushMessageTest(unittest.TestCase):
    def test_login_of_user_1(self):
        fields = parse_login(login())
        self.assertEqual(fields["problems"], [])
        self.assertTrue(fields["valid"])
        self.assertEqual((fields["user_id"], fields["app_type"], fields["login_kind"], fields["time"]),
                         (1, 26, 8194, 1700000000))

    def test_login_check(self):
        fields = bytearray(LOGIN_FIELDS_USER_1)
        cases = {
            "user id 0": (login(bytes(8) + LOGIN_FIELDS_USER_1[8:]), "user id 0"),
            "login kind": (login(LOGIN_FIELDS_USER_1[:10] + struct.pack(">I", 8193) + LOGIN_FIELDS_USER_1[14:]),
                           "login kind 8193"),
            "flags": (login(bytes(fields[:14]) + b"\x01\x00" + bytes(14)), "flags"),
            "short": (login()[:39], "length 39, expected 40"),
            "long": (login() + b"\x00", "length 41, expected 40"),
        }
        for name, (body, problem) in cases.items():
            with self.subTest(name):
                checked = parse_login(body)
                self.assertFalse(checked["valid"])
                self.assertIn(problem, checked["problems"])

    def test_answer_and_push_layouts(self):
        answer = answer_body(1, bytes([127, 0, 0, 1, 0x88, 0x13]))
        self.assertEqual(answer[:2].hex(), "8001")
        self.assertEqual(answer[10:].hex(), "0001" "00" "0006" "7f0000018813")
        push = push_body(0, b"abc")
        self.assertEqual(push[:2].hex(), "0002")
        self.assertEqual(push[10:].hex(), "00" "0003" "616263")


if __name__ == "__main__":
    unittest.main()
