import struct
import unittest

from peers import gatewaywire as wire
from peers.servicecipher import standard_key


class CipherTest(unittest.TestCase):
    def setUp(self):
        self.cipher = wire.PacketCipher()

    def test_fixed_key_maps_to_its_standard_key(self):
        self.assertEqual(standard_key(b"Kom;7vaT").hex(" "), "6f 6d 3b 00 76 61 54 00")

    def test_key_bytes_are_sign_extended_and_the_first_of_four_drops_out(self):
        # A B 0x90 C: 0x41 -> 0x4142 -> 0xFFFFFF90 sets the high bits -> shifted: FF 90 43 00
        self.assertEqual(standard_key(b"AB\x90C").hex(" "), "ff 90 43 00")

    def test_first_and_fifth_key_bytes_do_not_matter(self):
        block = bytes(range(8))
        reference = self.cipher.encrypt_blocks(block)
        for key in (b"Xom;7vaT", b"Kom;XvaT", b"\x99om;\xf0vaT"):
            self.assertEqual(wire.PacketCipher(key).encrypt_blocks(block), reference, key)
        for key in (b"KXm;7vaT", b"Kom;7XaT"):
            self.assertNotEqual(wire.PacketCipher(key).encrypt_blocks(block), reference, key)

    def test_pinned_packets(self):
        cases = [(b"", "00 00 00 00 00 00 00 00", "65 27 b4 cd 5b 03 c9 a8"),
                 (b"abc", "03 00 61 62 63 00 00 00", "80 09 37 86 f5 4c f3 75")]
        for payload, clear, enciphered in cases:
            with self.subTest(payload=payload):
                packet = self.cipher.encrypt_packet(payload)
                self.assertEqual(packet.hex(" "), enciphered)
                self.assertEqual(self.cipher.decrypt_blocks(packet).hex(" "), clear)
                self.assertEqual(self.cipher.decrypt_packet(packet), payload)

    def test_packet_sizes_and_round_trip(self):
        for length, size in ((0, 8), (6, 8), (7, 16), (14, 16), (999, 1008)):
            with self.subTest(length=length):
                payload = bytes((i * 7) & 0xFF for i in range(length))
                packet = self.cipher.encrypt_packet(payload)
                self.assertEqual(len(packet), size)
                self.assertEqual(wire.packet_size(length), size)
                self.assertEqual(self.cipher.decrypt_packet(packet), payload)

    def test_equal_blocks_encipher_alike(self):
        packet = self.cipher.encrypt_packet(bytes(6) + b"ABCDEFGH" * 2)
        self.assertEqual(packet[8:16], packet[16:24])

    def test_decrypt_rejects_bad_sizes_and_declared_lengths(self):
        for size in (0, 12, 15):
            with self.subTest(size=size), self.assertRaises(wire.WireError):
                self.cipher.decrypt_packet(bytes(size))
        seven = self.cipher.encrypt_blocks(struct.pack("<H", 7) + bytes(6))
        with self.assertRaises(wire.WireError):
            self.cipher.decrypt_packet(seven)
        six = self.cipher.encrypt_blocks(struct.pack("<H", 6) + b"abcdef")
        self.assertEqual(self.cipher.decrypt_packet(six), b"abcdef")

    def test_strict_decrypt_checks_padding_and_spare_blocks(self):
        dirty = self.cipher.encrypt_blocks(struct.pack("<H", 1) + b"a" + b"\x01" + bytes(4))
        spare = self.cipher.encrypt_blocks(struct.pack("<H", 1) + b"a" + bytes(13))
        for packet in (dirty, spare):
            self.assertEqual(self.cipher.decrypt_packet(packet), b"a")
            with self.assertRaises(wire.WireError):
                self.cipher.decrypt_packet(packet, strict=True)


class DatagramTest(unittest.TestCase):
    def setUp(self):
        self.codec = wire.DatagramCodec()

    def test_sizes_of_a_26_byte_payload(self):
        datagram = wire.Datagram(bytes(range(26)), sequence=9, need_reply=1)
        self.assertEqual(len(datagram.body()), 41)
        data = self.codec.encode(datagram)
        self.assertEqual(len(data), 54)
        self.assertEqual(data[:2].hex(" "), "34 00")
        self.assertEqual(data[-4:].hex(" "), "92 8a 01 00")

    def test_body_layout(self):
        datagram = wire.Datagram(b"\x91\x01", sequence=0x1234, kind=1, need_reply=1,
                                 user_id=(1 << 32) + 2)
        data = self.codec.encode(datagram)
        body = self.codec.cipher.decrypt_packet(data[2:-4])
        self.assertEqual(body.hex(" "),
                         "00 02 00 91 01 34 12 01 01 02 00 00 00 01 00 00 00")
        back = self.codec.decode(data)
        self.assertEqual((back.payload, back.sequence, back.kind, back.need_reply, back.user_id,
                          back.trailer), (b"\x91\x01", 0x1234, 1, 1, (1 << 32) + 2, 101010))

    def test_any_trailer_decodes(self):
        data = self.codec.encode(wire.Datagram(b"xy", trailer=0xDEADBEEF))
        self.assertEqual(data[-4:].hex(), "efbeadde")
        self.assertEqual(self.codec.decode(data).trailer, 0xDEADBEEF)

    def test_broken_datagrams_are_rejected(self):
        good = self.codec.encode(wire.Datagram(b"\x91\x01abcd", sequence=3))
        cipher = self.codec.cipher

        def frame(packet):
            return struct.pack("<H", len(packet) + 4) + packet + b"\x92\x8a\x01\x00"

        def body_with_length(length, actual=b"ab"):
            return (struct.pack("<BH", 0, length) + actual
                    + struct.pack("<HBBq", 1, 0, 0, 0))

        cases = {
            "no length": (b"\x05", False),
            "outer length beyond the data": (struct.pack("<H", len(good)) + good[2:], False),
            "outer length short of the data": (struct.pack("<H", len(good) - 10) + good[2:], True),
            "trailer only": (frame(b""), False),
            "packet not a multiple of 8": (frame(cipher.encrypt_packet(b"x" * 20)[:12]), False),
            "declared length beyond the packet":
                (frame(cipher.encrypt_blocks(struct.pack("<H", 9) + bytes(6))), False),
            "body under 15 bytes": (frame(cipher.encrypt_packet(bytes(14))), False),
            "payload length beyond the body": (frame(cipher.encrypt_packet(body_with_length(3))),
                                               False),
            "payload length short of the body":
                (frame(cipher.encrypt_packet(body_with_length(1))), False),
            "body over 20000 bytes":
                (frame(cipher.encrypt_packet(wire.Datagram(bytes(19990)).body())), False),
        }
        for name, (data, lenient_ok) in cases.items():
            with self.subTest(name):
                with self.assertRaises(wire.WireError):
                    self.codec.decode(data)
                if not lenient_ok:
                    with self.assertRaises(wire.WireError):
                        self.codec.decode(data, strict=False)
        self.assertEqual(self.codec.decode(good).payload, b"\x91\x01abcd")


class MessageTest(unittest.TestCase):
    def test_layouts_byte_by_byte(self):
        cases = [
            (401, {"user_id": (1 << 32) + 2, "status": 3, "flag": 1, "ticket": -1},
             "91 01 02 00 00 00 01 00 00 00 03 01 ff ff ff ff"),
            (103, {"result": 1, "user_id": 7, "ticket": 0x01020304, "reason": "ok", "new_user": 1},
             "67 00 01 07 00 00 00 00 00 00 00 04 03 02 01 02 00 6f 6b 01"),
            (1, {"reserved": 0, "reserved_byte": 0, "address": "127.0.0.4", "port": 4001},
             "01 00 00 00 00 00 00 00 00 00 00 7f 00 00 04 a1 0f"),
            (802, {"result": 1, "rooms": [{"name": "A", "id": 5}]},
             "22 03 01 01 01 00 41 05 00 00 00"),
            (604, {"user_id": 1, "value_sum": 2, "items": [{"service_type": 3, "level": 4,
                                                             "grow": 5}]},
             "5c 02 01 00 00 00 00 00 00 00 02 00 00 00 01 00 03 04 05 00 00 00"),
            (903, {"user_id": 1, "ticket": 2, "items": [{"option": 6, "value": "小明"}],
                   "final": 8},
             "87 03 01 00 00 00 00 00 00 00 02 00 00 00 01 06 04 00 d0 a1 c3 f7 08"),
            (603, {"zero": 0, "user_id": 9, "ticket": 1},
             "5b 02 00 09 00 00 00 00 00 00 00 01 00 00 00"),
            (501, {}, "f5 01"),
        ]
        for message_type, fields, expected in cases:
            with self.subTest(type=message_type):
                payload = wire.encode_message(message_type, fields)
                self.assertEqual(payload.hex(" "), expected)
                _, _, back = wire.decode_message(payload)
                self.assertEqual(back, {**fields, "ticket": fields["ticket"] & 0xFFFFFFFF}
                                 if message_type == 401 else fields)

    def test_login_fields_follow_the_format_byte(self):
        base = {"user_name": "u", "password_digest": "d", "device": "dev", "version": "v",
                "devices": ["dev"] * 5}
        extra = {"reserved": "", "channel": "c1,c2", "anonymous": 1, "value": 12}
        cases = [(20, []), (21, ["reserved", "channel", "anonymous"]),
                 (24, ["reserved", "channel", "anonymous", "value"])]
        for format_byte, present in cases:
            with self.subTest(format=format_byte):
                fields = {**base, "format": format_byte, **{k: extra[k] for k in present}}
                payload = wire.encode_message(102, {**fields, **extra})
                self.assertEqual(wire.decode_message(payload)[2], fields)
        full = wire.encode_message(102, {**base, "format": 24, **extra})
        # type, name, format, digest, device, version, reserved, channel, flag, value, 5 devices
        self.assertEqual(len(full), 2 + 3 + 1 + 3 + 5 + 3 + 2 + 7 + 1 + 4 + 5 * 5)

    def test_text_limits(self):
        for limit_name, message_type, field, limit in (("name", 606, "name", 20),
                                                        ("room", 901, "room_name", 40),
                                                        ("value", 903, None, 200)):
            with self.subTest(limit_name):
                def payload(text):
                    if field is None:
                        return wire.encode_message(903, {"items": [{"option": 1, "value": text}]})
                    return wire.encode_message(message_type, {field: text})
                self.assertTrue(wire.decode_message(payload("x" * limit)))
                with self.assertRaises(wire.WireError):
                    payload("x" * (limit + 1))
                # the same over-long text arriving on the wire is refused as well
                wide = bytearray(payload("x" * limit))
                at = wide.index(struct.pack("<H", limit) + b"x")
                wide[at:at + 2] = struct.pack("<H", limit + 1)
                wide[at + 2:at + 2] = b"x"
                with self.assertRaises(wire.WireError):
                    wire.decode_message(bytes(wide))

    def test_decode_refuses_short_long_and_unknown_messages(self):
        good = wire.encode_message(500, {"user_id": 5, "ticket": 6})
        for name, payload in (("type only", good[:2]), ("cut", good[:-1]),
                              ("trailing byte", good + b"\x00"), ("unknown", b"\x61\x1e\x00"),
                              ("empty", b"")):
            with self.subTest(name), self.assertRaises(wire.WireError):
                wire.decode_message(payload)

    def test_encode_refuses_bad_values(self):
        for fields in ({"user_id": 1 << 63}, {"ticket": 1 << 32}, {"ticket": "1"},
                       {"ticket": True}, {"nonsense": 1}):
            with self.subTest(fields=fields), self.assertRaises(wire.WireError):
                wire.encode_message(500, fields)


if __name__ == "__main__":
    unittest.main()
