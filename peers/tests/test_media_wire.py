import shutil
import struct
import subprocess
import tempfile
import os
import unittest

from peers import mediawire as wire


def le(fmt, *values):
    return struct.pack("<" + fmt, *values)


USER = 0x0102030405060708


class ExampleBytesTest(unittest.TestCase):
    """Byte sequences assembled by hand from the documented layouts."""

    def test_packets_the_server_builds(self):
        cases = [
            ("echo of sequence 0x1234",
             wire.build_echo(0x1234),
             bytes([0x90, 110]) + le("HII", 0x1234, 0, 0) + le("HH", 1, 0) + b"ECHO"),
            ("resend request",
             wire.build_resend_request(0xA1B2C3D4, 65535),
             bytes([0x80, 105]) + le("HII", 0, 0, 0xA1B2C3D4) + le("IHH", 0xA1B2C3D4, 65535, 0)),
            ("short login reply",
             wire.login_reply_short(21, USER, 1, 4242),
             le("HqHI", 21, USER, 1, 4242)),
            ("long login reply",
             wire.login_reply_long(102, USER, 734, 4242, "dev", 3),
             le("HqHI", 102, USER, 734, 4242) + b"dev".ljust(64, b"\0") + le("I", 3)),
            ("login state", wire.login_state(USER, 2), le("HqH", 20, USER, 2)),
            ("keep-alive answer, listed fields",
             wire.keepalive_answer(USER, 100, 9), le("HqHII", 70, USER, 100, 9, 0)),
            ("keep-alive answer, stated size",
             wire.keepalive_answer(USER, 100, 9, stated=True), le("HqHII", 70, USER, 100, 9, 0)[:18]),
            ("token push, listed fields",
             wire.token_push(USER, 1, 77), le("HqHIII", 71, USER, 1, 77, 0, 0)),
            ("token push, stated size",
             wire.token_push(USER, 1, 77, stated=True), le("HqHIII", 71, USER, 1, 77, 0, 0)[:22]),
            ("switch answer",
             wire.switch_answer(USER, 2, 5001, 2, 1, 7), le("Hqiiiii", 101, USER, 2, 5001, 2, 1, 7)),
            ("lg header", wire.lg_frame(b"\x21\x10"), bytes([0x6C, 0x67, 2, 0, 0, 0, 0, 0, 0x21, 0x10])),
            ("report block: 3 lost of 100 is fraction 7",
             wire.report_block(0x1234, fraction=3 * 256 // 100, lost=3, highest=70000, jitter=5,
                               lsr=0x7E808000, dlsr=9),
             struct.pack(">IBBHIIII", 0x1234, 7, 0, 3, 70000, 5, 0x7E808000, 9)),
            ("receiver report with one block",
             wire.receiver_report(1, [{"ssrc": 2}]),
             bytes([0x81, 201, 0, 7]) + struct.pack(">II", 1, 2) + bytes(20)),
        ]
        for name, built, expected in cases:
            with self.subTest(name):
                self.assertEqual(built.hex(), expected.hex())
        self.assertEqual(len(wire.keepalive_answer(1, 1, 1)), 20)
        self.assertEqual(len(wire.token_push(1, 1, 1)), 24)

    def test_report_block_clamps_fraction_and_cumulative_loss(self):
        block = wire.report_block(1, fraction=300, lost=1 << 30)
        self.assertEqual(block[4], 255)
        self.assertEqual(block[5:8], b"\xff\xff\xff")

    def test_client_session_packets(self):
        device = b"phone-1".ljust(64, b"\0")
        cases = [
            ("short login", le("HqHI", 11, USER, 734, 4242), 16, "login",
             {"user": USER, "version": 734, "token": 4242, "form": "short"}),
            ("long login", le("HqHI", 103, USER, 734, 4242) + device + le("I", 5), 84, "login",
             {"user": USER, "token": 4242, "device": "phone-1", "client_type": 5, "form": "long"}),
            ("periodic keep-alive", le("HqHI", 1, USER, 1, 4242), 16, "keepalive",
             {"value": 1, "token": 4242}),
            ("window keep-alive", le("HqHI", 1, USER, 100, 4242), 16, "keepalive", {"value": 100}),
            ("logout", le("HqI", 30, USER, 4242), 14, "logout", {"user": USER, "token": 4242}),
            ("list acknowledgement", le("HqI", 104, USER, 77), 14, "list_ack", {"list_seq": 77}),
            ("switch request", le("Hqiiiii", 100, USER, 3, 9001, 1, 0, 4), 30, "switch",
             {"mic": 3, "channel": 9001, "stream_kind": 1, "on": 0, "request": 4}),
        ]
        for name, payload, size, kind, expected in cases:
            with self.subTest(name):
                self.assertEqual(len(payload), size)
                got_kind, fields = wire.parse_session(payload)
                self.assertEqual(got_kind, kind)
                for key, value in expected.items():
                    self.assertEqual(fields[key], value, key)
                with self.assertRaises(wire.WireError):
                    wire.parse_session(payload[:-1])

    def test_unknown_or_typeless_session_payloads_are_rejected(self):
        for payload in (b"", b"\x05", le("H", 999) + bytes(20)):
            with self.subTest(payload=payload.hex()), self.assertRaises(wire.WireError):
                wire.parse_session(payload)


class RtpHeaderTest(unittest.TestCase):
    def test_fields_are_little_endian_and_extension_follows_csrcs(self):
        data = (bytes([0x80 | 0x10 | 1, 0x80 | 29]) + le("HII", 0xFFFE, 0x01020304, 0x0A0B0C0D)
                + le("I", 0xDEAD) + le("HH", 3, 2) + b"xx" + b"payload")
        header, payload = wire.parse_rtp(data)
        self.assertEqual((header.pt, header.seq, header.ts, header.ssrc, header.marker),
                         (29, 0xFFFE, 0x01020304, 0x0A0B0C0D, True))
        self.assertEqual((header.csrc_count, header.ext_kind, header.ext_length), (1, 3, 2))
        self.assertEqual(header.length, 12 + 4 + 4 + 2)
        self.assertEqual(payload, b"payload")

    def test_header_counts_past_the_datagram_are_rejected(self):
        base = le("HII", 1, 0, 0)
        cases = [
            ("eleven bytes", bytes([0x80, 0]) + base[:9]),
            ("csrc list past the end", bytes([0x8F, 0]) + base + bytes(59)),
            ("extension header cut", bytes([0x90, 0]) + base + b"\0\0"),
            ("extension length past the end", bytes([0x90, 0]) + base + le("HH", 0, 9) + bytes(8)),
        ]
        for name, data in cases:
            with self.subTest(name), self.assertRaises(wire.WireError):
                wire.parse_rtp(data)
        wire.parse_rtp(bytes([0x8F, 0]) + base + bytes(60))   # exactly fits

    def test_rtcp_is_told_apart_by_version_and_type(self):
        self.assertTrue(wire.is_rtcp(bytes([0x81, 201, 0, 1])))
        self.assertFalse(wire.is_rtcp(bytes([0x41, 201, 0, 1])))     # version 1
        self.assertFalse(wire.is_rtcp(bytes([0x80, 205, 0, 1])))
        self.assertFalse(wire.is_rtcp(bytes([0x80, 104])[:1]))


def probe(seconds, fraction):
    return bytes([0x80, 200, 0x00, 0x06]) + struct.pack(">IIIIII", 0, seconds, fraction, 0, 0, 0)


class RtcpParseTest(unittest.TestCase):
    def test_probe_middle_word(self):
        # 1970-01-01 00:00:00.5 in NTP format
        data = probe(2208988800, 0x80000000)
        self.assertEqual(len(data), 28)
        self.assertTrue(wire.is_probe(data))
        packets, error = wire.parse_rtcp(data)
        self.assertIsNone(error)
        self.assertEqual(packets[0]["ntp_middle"], 0x7E808000)
        self.assertEqual(packets[0]["blocks"], [])

    def test_compound_receiver_report_and_sdes(self):
        block = struct.pack(">IBBHIIII", 5001, 7, 0, 3, 0x10002, 12, 0, 0)
        rr = bytes([0x81, 201, 0, 7]) + struct.pack(">I", 0) + block
        cname = b"0@127.0.0."            # ten characters: 24 bytes with four zero bytes
        sdes = bytes([0x81, 202, 0, 5]) + struct.pack(">I", 0) + bytes([1, 10]) + cname + bytes(4)
        self.assertEqual(len(sdes), 24)
        packets, error = wire.parse_rtcp(rr + sdes)
        self.assertIsNone(error)
        self.assertEqual([p["pt"] for p in packets], [201, 202])
        self.assertEqual(packets[0]["reporter"], 0)
        self.assertEqual(packets[0]["blocks"], [{"ssrc": 5001, "fraction": 7, "lost": 3,
                                                 "highest": 0x10002, "jitter": 12, "lsr": 0,
                                                 "dlsr": 0}])
        chunk = packets[1]["chunks"][0]
        self.assertEqual((chunk["cname"], chunk["padding"]), ("0@127.0.0.", 4))

    def test_bad_packet_ends_the_walk_after_the_good_ones(self):
        rr = bytes([0x80, 201, 0, 1]) + bytes(4)
        cases = [
            ("length past the end", rr + bytes([0x80, 202, 0, 9]) + bytes(4), 1),
            ("version 1 next", rr + bytes([0x40, 202, 0, 1]) + bytes(4), 1),
            ("trailing bytes", rr + b"\x80\xc9", 1),
        ]
        for name, data, good in cases:
            with self.subTest(name):
                packets, error = wire.parse_rtcp(data)
                self.assertEqual(len(packets), good)
                self.assertIsNotNone(error)

    def test_block_count_is_bounded_by_the_bytes_present(self):
        rr = bytes([0x83, 201, 0, 7]) + struct.pack(">I", 0) + bytes(24)   # claims 3 blocks
        packets, error = wire.parse_rtcp(rr)
        self.assertIsNone(error)
        self.assertEqual(len(packets[0]["blocks"]), 1)
        self.assertIn("error", packets[0])


@unittest.skipUnless(shutil.which("tshark"), "tshark is not installed")
class TsharkReadsOurReportsTest(unittest.TestCase):
    def test_receiver_report_dissects_as_rtcp(self):
        report = wire.receiver_report(1, [{"ssrc": 0x1234, "fraction": 7, "lost": 3,
                                           "highest": 70000, "jitter": 5, "lsr": 0x7E808000,
                                           "dlsr": 9}])
        udp = struct.pack(">HHHH", 4000, 5004, 8 + len(report), 0) + report
        ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                         bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1])) + udp
        capture = (struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101)
                   + struct.pack("<IIII", 0, 0, len(ip), len(ip)) + ip)
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "rr.pcap")
            with open(path, "wb") as out:
                out.write(capture)
            fields = ["rtcp.pt", "rtcp.senderssrc", "rtcp.ssrc.identifier", "rtcp.ssrc.fraction",
                      "rtcp.ssrc.cum_nr", "rtcp.ssrc.ext_high", "rtcp.ssrc.jitter",
                      "rtcp.ssrc.lsr", "rtcp.ssrc.dlsr"]
            run = subprocess.run(["tshark", "-r", path, "-d", "udp.port==5004,rtcp", "-T",
                                  "fields", "-E", "separator=,"]
                                 + [arg for field in fields for arg in ("-e", field)],
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual(run.stdout.strip(),
                         f"201,0x00000001,0x00001234,7,3,70000,5,{0x7E808000},9")


if __name__ == "__main__":
    unittest.main()
