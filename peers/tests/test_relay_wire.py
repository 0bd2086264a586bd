"""The relay's cipher and frames, checked against the rules the records are built on."""
import struct
import unittest

from peers.relay import FrameCodec, FrameError, RecordReader, ServiceBlowfish
from peers.servicecipher import key_words


class KeyRuleTest(unittest.TestCase):
    def test_key_words_drop_the_first_byte_and_sign_extend(self):
        # Worked by hand from the rule: OR the sign-extended byte, then shift left by 8.
        cases = [
            (b"ABCD", 0x42434400),
            (b"\x00\x80\x00\x00", 0x80000000),
            (b"\x00\x80\x01\x00", 0x80010000),
            (b"\x00\x01\x80\x02", 0xFF800200),   # byte 2 >= 0x80 floods the top byte
            (b"\x00\x01\x02\x90", 0xFFFF9000),   # byte 3 >= 0x80 floods two bytes
        ]
        for key, word in cases:
            with self.subTest(key=key.hex()):
                self.assertEqual(key_words(key)[0], word)

    def test_keys_differing_in_first_or_fifth_byte_are_the_same_cipher(self):
        block = bytes(range(8))
        reference = ServiceBlowfish(b"Kom;7vaT").encrypt_blocks(block)
        for key in (b"Xom;7vaT", b"Kom;XvaT", b"zom;zvaT"):
            with self.subTest(key=key):
                self.assertEqual(ServiceBlowfish(key).encrypt_blocks(block), reference)
        self.assertNotEqual(ServiceBlowfish(b"KoX;7vaT").encrypt_blocks(block), reference)


class PacketTest(unittest.TestCase):
    def setUp(self):
        self.cipher = ServiceBlowfish()

    def test_packet_sizes_and_round_trip(self):
        for payload_size, packet_size in ((0, 8), (6, 8), (7, 16), (14, 16), (15, 24)):
            with self.subTest(payload=payload_size):
                payload = bytes(range(payload_size))
                packet = self.cipher.encrypt_packet(payload)
                self.assertEqual(len(packet), packet_size)
                self.assertEqual(self.cipher.decrypt_packet(packet), payload)

    def test_blocks_are_enciphered_independently(self):
        packet = self.cipher.encrypt_packet(bytes(6) + b"ABCDEFGH" * 2)
        self.assertEqual(packet[8:16], packet[16:24])

    def test_bad_packets_are_refused(self):
        for packet in (b"", bytes(12), bytes(15)):
            with self.subTest(size=len(packet)):
                with self.assertRaises(FrameError):
                    self.cipher.decrypt_packet(packet)
        too_long = self.cipher.encrypt_blocks(struct.pack("<H", 7) + bytes(6))
        with self.assertRaises(FrameError):
            self.cipher.decrypt_packet(too_long)
        fits = self.cipher.encrypt_blocks(struct.pack("<H", 6) + bytes(6))
        self.assertEqual(self.cipher.decrypt_packet(fits), bytes(6))


class FrameTest(unittest.TestCase):
    def setUp(self):
        self.sender = FrameCodec(ServiceBlowfish())
        self.receiver = FrameCodec(ServiceBlowfish())

    def test_layout_and_sequence(self):
        self.sender.sequence = 0xFFFF
        frame = self.sender.pack(b"\x01\x00abcd\x00\x00")
        payload_length = struct.unpack_from("<H", frame, 3)[0]
        self.assertEqual(frame[:3], b"\x01\x02\x03")
        self.assertEqual(frame[5], 1)
        self.assertEqual(struct.unpack_from("<H", frame, 6)[0], 0)  # incremented before use
        self.assertEqual(len(frame), payload_length + 13)
        self.assertEqual(frame[-5:-2], b"\x04\x05\x06")
        self.assertEqual(struct.unpack_from("<H", frame, len(frame) - 2)[0], payload_length)
        second = self.sender.pack(b"x")
        self.assertEqual(struct.unpack_from("<H", second, 6)[0], 1)

    def test_frames_are_cut_from_a_stream_in_pieces(self):
        stream = self.sender.pack(b"first") + self.sender.pack(b"second record")
        records = []
        for i in range(0, len(stream), 5):
            self.receiver.feed(stream[i:i + 5])
            while True:
                record = self.receiver.next_record()
                if record is None:
                    break
                records.append(record)
        self.assertEqual(records, [b"first", b"second record"])

    def test_broken_frames_are_errors(self):
        good = bytearray(self.sender.pack(b"record"))
        cases = {
            "start": lambda f: f.__setitem__(0, 9),
            "end": lambda f: f.__setitem__(len(f) - 4, 9),
            "trailer": lambda f: f.__setitem__(len(f) - 2, f[-2] ^ 8),
            "zero length": lambda f: f.__setitem__(slice(3, 5), b"\x00\x00"),
            "odd length": lambda f: f.__setitem__(slice(3, 5), b"\x07\x00"),
        }
        for name, damage in cases.items():
            with self.subTest(name):
                frame = bytearray(good)
                damage(frame)
                codec = FrameCodec(ServiceBlowfish())
                codec.feed(bytes(frame))
                with self.assertRaises(FrameError):
                    codec.next_record()


class RecordReaderTest(unittest.TestCase):
    def test_reads_past_the_end_fail(self):
        reader = RecordReader(b"\x03\x7f\x00\x00\x01\x50\x00\x05\x00ab")
        self.assertEqual(reader.u8(), 3)
        self.assertEqual(reader.addr(), "127.0.0.1")
        self.assertEqual(reader.u16(), 80)
        with self.assertRaises(FrameError):
            reader.take(reader.u16())


if __name__ == "__main__":
    unittest.main()
