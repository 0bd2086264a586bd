import unittest

from peers.roomwire import FramingError, RoomCipher, cut_crs_frame, frame_crs_payload, pack_crs_frame
from peers.servicecipher import key_words, standard_key


class RoomCipherTest(unittest.TestCase):
    def setUp(self):
        self.cipher = RoomCipher()

    def test_room_key_maps_to_pinned_standard_key(self):
        self.assertEqual(standard_key(b"Kom;7vaT").hex(), "6f6d3b0076615400")

    def test_key_bytes_above_0x7f_sign_extend_into_the_word(self):
        # 00 41 90 42: 0x90 widened to FFFFFF90 sets the high bits, which later shifts keep
        self.assertEqual(key_words(bytes([0x00, 0x41, 0x90, 0x42]))[0], 0xFF904200)
        self.assertEqual(key_words(bytes([0x11, 0x22, 0x33, 0x44]))[0], 0x22334400)

    def test_pinned_packets(self):
        for payload, expected in ((b"", "6527b4cd5b03c9a8"), (b"abc", "80093786f54cf375")):
            with self.subTest(payload=payload):
                self.assertEqual(self.cipher.encrypt_packet(payload).hex(), expected)

    def test_packet_lengths_round_up_to_blocks(self):
        for payload_length, packet_length in ((0, 8), (6, 8), (7, 16), (14, 16), (2558, 2560)):
            with self.subTest(payload_length=payload_length):
                payload = bytes(i % 251 for i in range(payload_length))
                packet = self.cipher.encrypt_packet(payload)
                self.assertEqual(len(packet), packet_length)
                self.assertEqual(self.cipher.decrypt_packet(packet), payload)

    def test_decrypt_refuses_bad_lengths(self):
        def packet_with_prefix(length):
            return self.cipher.encrypt_blocks(bytes([length, 0]) + bytes(6))
        cases = {"empty": b"", "12 bytes": bytes(12), "15 bytes": bytes(15),
                 "prefix 7 in 8 bytes": packet_with_prefix(7)}
        for name, data in cases.items():
            with self.subTest(name):
                self.assertIsNone(self.cipher.decrypt_packet(data))
        self.assertEqual(self.cipher.decrypt_packet(packet_with_prefix(6)), bytes(6))

    def test_first_and_fifth_key_bytes_do_not_matter(self):
        other = RoomCipher(b"Xom;QvaT")
        self.assertEqual(other.encrypt_packet(b"hello"), self.cipher.encrypt_packet(b"hello"))
        self.assertNotEqual(RoomCipher(b"KXm;7vaT").encrypt_packet(b"hello"),
                            self.cipher.encrypt_packet(b"hello"))

    def test_blocks_are_enciphered_alone(self):
        packet = self.cipher.encrypt_packet(bytes(6) + b"ABCDEFGH" + b"ABCDEFGH")
        self.assertEqual(packet[8:16], packet[16:24])


class ChatRoomFrameTest(unittest.TestCase):
    def setUp(self):
        self.cipher = RoomCipher()

    def test_frame_sizes(self):
        for body_length, frame_length in ((1, 21), (6, 21), (7, 29), (2542, 2557), (2558, 2573)):
            with self.subTest(body_length=body_length):
                self.assertEqual(len(pack_crs_frame(self.cipher, bytes(body_length), 0)), frame_length)
        for body_length in (2559, 2560):
            with self.subTest(body_length=body_length), self.assertRaises(ValueError):
                pack_crs_frame(self.cipher, bytes(body_length), 0)

    def test_frame_layout(self):
        frame = pack_crs_frame(self.cipher, b"abc", 0x0102)
        self.assertEqual(frame[:8].hex(), "010203" + "0800" + "01" + "0201")
        self.assertEqual(frame[8:16].hex(), "80093786f54cf375")
        self.assertEqual(frame[16:].hex(), "040506" + "0800")

    def test_cut_waits_for_whole_frames_and_leaves_the_next(self):
        first = pack_crs_frame(self.cipher, b"one", 0)
        second = pack_crs_frame(self.cipher, b"second body", 1)
        stream = first + second
        self.assertIsNone(cut_crs_frame(self.cipher, stream[:12]))
        self.assertIsNone(cut_crs_frame(self.cipher, stream[:len(first) - 1]))
        self.assertEqual(cut_crs_frame(self.cipher, stream), (b"one", 0, len(first)))
        self.assertEqual(cut_crs_frame(self.cipher, stream[len(first):]), (b"second body", 1, len(second)))

    def test_cut_from_a_dribble(self):
        frame = pack_crs_frame(self.cipher, b"dribbled", 5)
        buffer = bytearray()
        results = []
        for byte in frame:
            buffer.append(byte)
            results.append(cut_crs_frame(self.cipher, buffer))
        self.assertEqual(results[:-1], [None] * (len(frame) - 1))
        self.assertEqual(results[-1], (b"dribbled", 5, len(frame)))

    def test_framing_errors(self):
        packet = self.cipher.encrypt_packet(b"abc")
        good = frame_crs_payload(packet, 0)
        cases = {
            "bad start": (b"\x01\x02\x04" + good[3:], -3),
            "bad end": (good[:16] + b"\x04\x05\x07" + good[19:], -5),
            "trailer differs": (frame_crs_payload(packet, 0, trailer=16), -6),
            "payload not blocks": (frame_crs_payload(packet[:7], 0), -7),
            "empty payload": (frame_crs_payload(b"", 0), -7),
            # refused from the header alone, before the rest arrives
            "length above 2560": (frame_crs_payload(bytes(2568), 0)[:13], -4),
        }
        for name, (data, code) in cases.items():
            with self.subTest(name), self.assertRaises(FramingError) as caught:
                cut_crs_frame(self.cipher, data)
            self.assertEqual(caught.exception.code, code)


if __name__ == "__main__":
    unittest.main()
