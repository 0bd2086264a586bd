import queue
import socket
import struct
import threading
import unittest
import urllib.error
import zlib

from peers import mediawire as wire
from peers.base import CommandError
from peers.media import MediaPeer

from .support import ServiceProcess, wait_for

USER = 880001
TOKEN = 4242


class Client:
    """Plays the engine's side: one UDP socket, a reader thread queueing what the media
    servers send (a datagram from any other sender, meant for whoever held the port before,
    is passed over)."""

    def __init__(self, servers):
        self.servers = [(a["host"], a["port"]) for a in servers]
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.arrivals = queue.Queue()
        self.seq = 500
        self.closing = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            data, source = self.sock.recvfrom(65536)
            if self.closing.is_set():
                return
            if source in self.servers:
                self.arrivals.put((data, source))

    def close(self):
        if self.closing.is_set():
            return
        self.closing.set()
        self.sock.sendto(b"", ("127.0.0.1", self.port))     # wakes the reader
        self.reader.join(2)
        self.sock.close()

    def send(self, data, server=0):
        self.sock.sendto(data, self.servers[server])

    def session(self, payload, reliable=True, server=0, seq=None):
        if seq is None:
            self.seq += 1
            seq = self.seq
        self.send(wire.build_rtp(wire.PT_SESSION, seq, payload=payload, marker=reliable,
                                 ext_kind=wire.EXT_ACK_ME if reliable else None), server)
        return seq

    def next(self, timeout=3.0):
        """The next datagram as (header or None, payload or raw bytes, source)."""
        data, source = self.arrivals.get(timeout=timeout)
        if wire.is_rtcp(data):
            return None, data, source
        try:
            header, payload = wire.parse_rtp(data)
        except wire.WireError:
            return None, data, source
        return header, payload, source

    def take(self, count, timeout=5.0):
        return [self.next(timeout) for _ in range(count)]

    def pending(self):
        return self.arrivals.qsize()


def login(kind=wire.LOGIN_SHORT, user=USER, token=TOKEN, device="dev-9", client_type=3):
    if kind == wire.LOGIN_SHORT:
        return wire.build_session(kind, user, 734, token)
    return wire.build_session(kind, user, 734, token, device, client_type)


def keepalive(value=1):
    return wire.build_session(1, USER, value, TOKEN)


class PeerCase(unittest.TestCase):
    """One server per class, reset before each test; a fresh client per test."""

    @classmethod
    def setUpClass(cls):
        cls.peer = MediaPeer()
        cls.peer.start()

    @classmethod
    def tearDownClass(cls):
        cls.peer.stop()
        cls.peer.join()

    def setUp(self):
        self.peer.reset()
        self.client = Client(self.peer.addresses())

    def tearDown(self):
        self.client.close()

    def records(self, kind):
        return [e for e in self.peer.received() if e["kind"] == kind]

    def wait_records(self, kind, count):
        return wait_for(lambda: len(self.records(kind)) >= count and self.records(kind))

    def expect_echo(self, seq):
        header, payload, _ = self.client.next()
        self.assertEqual((header.pt, header.seq, header.ext_kind, payload), (110, seq, 1, b"ECHO"))

    def logged_in(self):
        seq = self.client.session(login())
        self.expect_echo(seq)
        self.client.next()


class SessionTest(PeerCase):
    def test_login_is_answered_in_the_form_used(self):
        cases = [
            ("short", {}, login(), wire.login_reply_short(21, USER, 1, TOKEN), 1),
            ("long", {}, login(wire.LOGIN_LONG),
             wire.login_reply_long(102, USER, 734, TOKEN, "dev-9", 1), 1),
            ("short as type 102", {"reply_type": 102}, login(),
             wire.login_reply_short(102, USER, 1, TOKEN), 1),
            ("failure", {"login": "fail", "fail_result": 5}, login(),
             wire.login_reply_short(21, USER, 5, TOKEN), 5),
            ("long failure", {"login": "fail"}, login(wire.LOGIN_LONG),
             wire.login_reply_long(102, USER, 734, TOKEN, "dev-9", 2), 2),
            ("wrong token", {"reply_token": 9999}, login(),
             wire.login_reply_short(21, USER, 1, 9999), 1),
        ]
        for name, settings, packet, reply, result in cases:
            with self.subTest(name):
                self.peer.reset()
                self.peer.command("session", dict(settings))
                seq = self.client.session(packet)
                self.expect_echo(seq)
                header, payload, source = self.client.next()
                self.assertEqual(header.pt, wire.PT_SESSION)
                self.assertEqual(payload.hex(), reply.hex())
                self.assertEqual(source[1], self.peer.addresses()[0]["port"])
                entry, = self.records("login")
                self.assertEqual((entry["user"], entry["token"], entry["reliable"]),
                                 (USER, TOKEN, True))
                self.assertEqual(entry["reply"], result)
                self.assertEqual(self.peer.command("state", {})["servers"][0]["logged_in"],
                                 result == 1)

    def test_silent_login_gets_only_its_echo(self):
        self.peer.command("session", {"login": "silent"})
        seq = self.client.session(login())
        self.expect_echo(seq)
        self.client.session(keepalive(), reliable=False)
        header, payload, _ = self.client.next()          # the next answer is the keep-alive's
        self.assertEqual(payload[:2], b"\x46\x00")
        self.assertIsNone(self.records("login")[0]["reply"])
        self.assertFalse(self.peer.command("state", {})["servers"][0]["logged_in"])

    def test_copies_are_echoed_each_and_answered_once(self):
        self.logged_in()
        request = wire.build_session(100, USER, 2, 5002, 2, 1, 7)
        for _ in range(3):
            seq = self.client.session(request, seq=900)
        answers = self.client.take(4)
        self.assertEqual(sum(1 for h, p, _ in answers if h.pt == 110), 3)
        switch = [p for h, p, _ in answers if h.pt == wire.PT_SESSION]
        self.assertEqual(switch, [wire.switch_answer(USER, 2, 5002, 2, 1, 7)])
        self.assertEqual([e["repeat"] for e in self.wait_records("switch", 3)],
                         [False, True, True])
        self.assertEqual(seq, 900)

    def test_answers_follow_the_settings(self):
        self.logged_in()
        cases = [
            ("keep-alive, listed fields", {}, keepalive(100),
             wire.keepalive_answer(USER, 100, TOKEN)),
            ("keep-alive, stated size", {"answer_size": "stated"}, keepalive(1),
             wire.keepalive_answer(USER, 1, TOKEN)[:18]),
            ("keep-alive unanswered", {"keepalive": "silent"}, keepalive(), None),
            ("switch unanswered", {"switch": "silent"},
             wire.build_session(100, USER, 1, 11, 1, 0, 1), None),
        ]
        for name, settings, packet, answer in cases:
            with self.subTest(name):
                self.peer.command("session", dict(SETTINGS_RESET, **settings))
                self.client.session(packet, reliable=False)
                # a logout after it: nothing answers it, so a lone echo marks the end
                end = self.client.session(wire.build_session(30, USER, TOKEN))
                got = []
                while True:
                    header, payload, _ = self.client.next()
                    if header.pt == 110 and header.seq == end:
                        break
                    got.append(payload)
                self.assertEqual(got, [] if answer is None else [answer])

    def test_echo_can_be_turned_off(self):
        self.peer.command("session", {"echo": False})
        self.client.session(login())
        header, payload, _ = self.client.next()
        self.assertEqual(header.pt, wire.PT_SESSION)
        self.assertEqual(payload[:2], b"\x15\x00")

    def test_every_client_packet_is_recorded_decoded(self):
        self.logged_in()
        self.client.session(keepalive(100), reliable=False)
        self.client.session(wire.build_session(104, USER, 77), reliable=False)
        self.client.session(wire.build_session(30, USER, TOKEN))
        self.client.send(wire.build_echo(1000))
        self.client.send(wire.build_rtp(wire.PT_INTERNAL, 9, payload=b"x"))
        self.client.send(b"\x80\x00\x01")
        self.client.send(bytes([0x8F, 0]) + bytes(20))
        self.client.session(b"\x01\x00\x02")
        self.client.send(wire.build_rtp(5, 1, 2, 3, b"media"))
        kinds = ["login", "keepalive", "list_ack", "logout", "echo", "internal", "malformed",
                 "malformed", "control", "rtp"]
        log = wait_for(lambda: len(self.peer.received()) >= len(kinds) and self.peer.received())
        self.assertEqual([e["kind"] for e in log], kinds)
        self.assertEqual(log[1]["value"], 100)
        self.assertEqual(log[2]["list_seq"], 77)
        self.assertEqual(log[4]["rtp_seq"], 1000)
        self.assertIn("CSRC", log[7]["reason"])
        self.assertEqual(log[8]["type"], 1)
        self.assertEqual(log[9]["ssrc"], 3)
        self.assertEqual({e["source"] for e in log}, {f"127.0.0.1:{self.client.port}"})
        self.assertFalse(self.peer.command("state", {})["servers"][0]["logged_in"])

    def test_server_commands_reach_the_client(self):
        with self.assertRaises(CommandError):
            self.peer.command("mic_list", {"payload": "01"})      # nobody to send to yet
        self.logged_in()
        self.peer.command("mic_list", {"payload": "0102", "seq": 65535, "reliable": True})
        self.peer.command("close_stream", {"ssrc": 5001})
        self.peer.command("token_push", {"token": 31337})
        self.peer.command("login_state", {"result": 2})
        self.peer.command("send_control", {"payload": "aabb", "pt": 107, "seq": 3})
        self.peer.command("send_raw", {"hex": "00112233"})
        got = self.client.take(6)
        header, payload, _ = got[0]
        self.assertEqual((header.pt, header.seq, header.marker, header.ext_kind, payload),
                         (106, 65535, True, 0, b"\x01\x02"))
        header, payload, _ = got[1]
        self.assertEqual((header.pt, header.ssrc, payload), (103, 5001, b""))
        self.assertEqual(got[2][1], wire.token_push(USER, 1, 31337))
        self.assertEqual(got[3][1], wire.login_state(USER, 2))
        self.assertEqual((got[4][0].pt, got[4][0].seq, got[4][1]), (107, 3, b"\xaa\xbb"))
        self.assertEqual(got[5][1], b"\x00\x11\x22\x33")

    def test_second_server_answers_from_its_own_port(self):
        self.peer.command("session", {"server": 1, "login": "fail"})
        seq = self.client.session(login(), server=1)
        self.expect_echo(seq)
        header, payload, source = self.client.next()
        self.assertEqual(source[1], self.peer.addresses()[1]["port"])
        self.assertEqual(payload, wire.login_reply_short(21, USER, 2, TOKEN))
        state = self.peer.command("state", {})["servers"]
        self.assertEqual((state[0]["client"], state[1]["client"]),
                         (None, f"127.0.0.1:{self.client.port}"))

    def test_bad_settings_are_refused(self):
        for settings in ({"login": "maybe"}, {"colour": 1}, {"reply_type": 22}, {"echo": "yes"},
                         {"server": 2}):
            with self.subTest(settings=settings), self.assertRaises(CommandError):
                self.peer.command("session", settings)


SETTINGS_RESET = {"keepalive": "answer", "answer_size": "listed", "switch": "answer"}


class RtcpTest(PeerCase):
    def test_probe_is_answered_with_its_middle_ntp_word(self):
        probe = bytes([0x80, 200, 0, 6]) + struct.pack(">IIIIII", 0, 2208988800, 0x80000000, 0, 0, 0)
        self.client.send(probe)
        _, report, source = self.client.next()
        packets, error = wire.parse_rtcp(report)
        self.assertIsNone(error)
        self.assertEqual(packets[0]["pt"], 201)
        self.assertEqual(packets[0]["blocks"][0]["lsr"], 0x7E808000)
        entry, = self.wait_records("probe", 1)
        self.assertEqual((entry["ntp_middle"], entry["answered"]), (0x7E808000, True))
        self.peer.command("session", {"probe": "silent"})
        self.client.send(probe)
        self.assertFalse(self.wait_records("probe", 2)[1]["answered"])

    def test_client_reports_are_recorded_and_reports_sent_on_request(self):
        self.logged_in()
        block = struct.pack(">IBBHIIII", 5001, 7, 0, 3, 100, 12, 0, 0)
        self.client.send(bytes([0x81, 201, 0, 7]) + struct.pack(">I", 0) + block
                         + bytes([0x81, 202, 0, 3, 0, 0, 0, 0, 1, 3]) + b"0@x" + bytes(3))
        entry, = self.wait_records("rtcp", 1)
        self.assertIsNone(entry["error"])
        self.assertEqual(entry["packets"][0]["blocks"][0]["fraction"], 7)
        self.assertEqual(entry["packets"][1]["chunks"][0]["cname"], "0@x")
        self.peer.command("receiver_report", {"blocks": [{"ssrc": 5001, "fraction": 64}]})
        _, report, _ = self.client.next()
        packets, _ = wire.parse_rtcp(report)
        self.assertEqual(packets[0]["blocks"][0]["fraction"], 64)
        with self.assertRaises(CommandError):
            self.peer.command("receiver_report", {"blocks": [{"fraction": 1}]})


def frames_of(arrivals, ssrc):
    """Reassembles one stream's frames from its packets in arrival order."""
    frames = []
    expected = 0
    for header, payload, _ in arrivals:
        if header is None or header.ssrc != ssrc or header.pt > wire.PT_MEDIA_LAST:
            continue
        if not header.extension or header.ext_kind:
            frames.append({"ts": header.ts, "seq": header.seq, "marker": header.marker,
                           "parts": [payload]})
            expected = (header.ext_kind or 1) - 1
        else:
            assert expected > 0, "continuation without its start"
            frames[-1]["parts"].append(payload)
            expected -= 1
    return frames


class StreamingTest(PeerCase):
    def stream(self, **args):
        args.setdefault("pace", "burst")
        args.setdefault("wait", True)
        return self.peer.command("stream", args)

    def test_burst_delivers_every_frame_as_planned(self):
        started = self.stream(to=f"127.0.0.1:{self.client.port}", streams=[
            {"ssrc": 11, "media": "cif", "frames": 35},
            {"ssrc": 12, "media": "aac-lc", "frames": 40, "framing": "lg"},
            {"ssrc": 13, "media": "aac-lc", "frames": 5}], seed=3)
        total = sum(s["packets"] for s in started["streams"])
        arrivals = self.client.take(total)
        plan = {s["ssrc"]: s["frame_list"]
                for s in self.peer.command("streams", {"detail": True})["jobs"][0]["streams"]}
        for ssrc in (11, 12, 13):
            with self.subTest(ssrc=ssrc):
                got = frames_of(arrivals, ssrc)
                self.assertEqual(
                    [(f["ts"], f["seq"], len(f["parts"]), zlib.crc32(b"".join(f["parts"])), f["marker"])
                     for f in got],
                    [(f["ts"], f["seq"], f["packets"], f["crc32"], f["key"]) for f in plan[ssrc]])
        video = frames_of(arrivals, 11)
        self.assertEqual([n for n, f in enumerate(video) if f["marker"]], [0, 30])
        self.assertTrue(video[0]["parts"][0].startswith(b"\0\0\0\1\x09"))
        self.assertTrue(all(f["parts"][0].startswith(b"lg") for f in frames_of(arrivals, 12)))
        self.assertTrue(all(f["parts"][0][:2] == b"\xff\xf1" for f in frames_of(arrivals, 13)))
        audio = started["streams"][1]
        self.assertEqual(audio["start_ts"], started["streams"][0]["start_ts"])
        self.assertEqual(audio["next_ts"] - audio["start_ts"], round(40 * 1024 * 1000 / 44100))
        done, = self.records("stream_done")
        self.assertEqual([s["packets_sent"] for s in done["streams"]],
                         [s["packets"] for s in started["streams"]])

    def test_resend_requests_are_answered_from_the_ring_across_the_wrap(self):
        self.logged_in()
        started = self.stream(streams=[{"ssrc": 21, "media": "cif", "frames": 10,
                                        "start_seq": 65530}],
                              impair=[{"type": "drop", "seqs": [65535, 0]}])
        stream, = started["streams"]
        self.assertEqual(stream["next_seq"], (65530 + stream["packets"]) & 0xFFFF)
        arrivals = self.client.take(stream["packets"] - 2)
        seqs = [h.seq for h, _, _ in arrivals]
        self.assertNotIn(65535, seqs)
        self.assertNotIn(0, seqs)
        self.assertEqual([(e["rtp_seq"], e["packet"]) for e in self.records("impaired")],
                         [(65535, 5), (0, 6)])
        for seq in (65535, 0, 40000):
            self.client.send(wire.build_resend_request(21, seq))
        for seq in (65535, 0):
            header, payload, _ = self.client.next()
            self.assertEqual((header.ssrc, header.seq), (21, seq))
        self.assertEqual([(e["rtp_seq"], e["answered"]) for e in self.wait_records("resend_request", 3)],
                         [(65535, True), (0, True), (40000, False)])
        self.peer.command("session", {"resend": False})
        self.client.send(wire.build_resend_request(21, 0))
        self.assertFalse(self.wait_records("resend_request", 4)[3]["answered"])
        self.client.send(wire.build_rtp(wire.PT_RESEND, 0, 0, 21, b"\0" * 7))
        self.assertIn("not 8", self.wait_records("malformed", 1)[0]["reason"])

    def test_impairments_over_the_wire_are_logged_as_applied(self):
        self.logged_in()
        started = self.stream(streams=[{"ssrc": 31, "media": "aac-lc", "frames": 30,
                                        "start_seq": 100}], seed=5,
                              impair=[{"type": "drop", "rate": 0.2},
                                      {"type": "duplicate", "packets": [3]},
                                      {"type": "truncate", "packets": [4], "to": 11},
                                      {"type": "oversize", "packets": [5], "size": 1100},
                                      {"type": "bad_header", "packets": [6]},
                                      {"type": "reorder", "packets": [7], "by": 2}])
        notes = self.records("impaired")
        dropped = {e["rtp_seq"] for e in notes if e["type"] == "drop"}
        self.assertTrue(dropped)
        job = started["status"]["streams"][0]
        self.assertEqual(job["impaired"]["drop"], len(dropped))
        expected = []
        for seq in range(100, 130):
            if seq in dropped:
                continue
            expected.append(seq)
            if seq == 103:
                expected.append(seq)
        if 107 in expected:
            expected.remove(107)
            expected.insert(expected.index(max(s for s in expected if s <= 109)) + 1, 107)
        raw = [self.client.arrivals.get(timeout=3)[0] for _ in range(len(expected))]
        self.assertEqual(self.client.pending(), 0)
        by_seq = {}
        order = []
        for data in raw:
            seq = struct.unpack_from("<H", data, 2)[0] if len(data) >= 4 else None
            order.append(seq)
            by_seq.setdefault(seq, []).append(data)
        self.assertEqual(order, expected)
        if 104 not in dropped:
            self.assertEqual(len(by_seq[104][0]), 11)
        if 105 not in dropped:
            self.assertEqual(len(by_seq[105][0]), 1100)
        if 106 not in dropped:
            with self.assertRaises(wire.WireError):
                wire.parse_rtp(by_seq[106][0])

    def test_sixteen_microphones_paced_with_a_pause_send_everything(self):
        self.logged_in()
        mics = range(1, 17)
        started = self.stream(pace="wall", wait=False, seconds=0.4,
                              pauses=[{"at_ms": 200, "ms": 100}],
                              streams=[{"ssrc": 100 + m, "media": "cif"} for m in mics]
                              + [{"ssrc": 200 + m, "media": "aac-lc"} for m in mics])
        total = sum(s["packets"] for s in started["streams"])
        self.assertEqual({(s["kind"], s["frames"]) for s in started["streams"]},
                         {("video", 6), ("audio", 18)})
        arrivals = self.client.take(total)
        self.assertEqual(self.peer.command("wait", {"job": started["job"]})["jobs"][0]["state"],
                         "done")
        for ssrc, frames in [(100 + m, 6) for m in mics] + [(200 + m, 18) for m in mics]:
            ts = [f["ts"] for f in frames_of(arrivals, ssrc)]
            self.assertEqual(len(ts), frames)
            self.assertEqual(ts, sorted(ts))
        pause, = [e for e in self.records("impaired") if e["type"] == "pause"]
        self.assertEqual((pause["at_ms"], pause["ms"]), (200, 100))

    def test_a_stopped_job_says_so(self):
        self.logged_in()
        started = self.stream(pace="wall", wait=False, streams=[{"ssrc": 51, "media": "cif"}])
        self.client.next()
        stopped = self.peer.command("stop", {"job": started["job"]})["jobs"][0]
        self.assertEqual(stopped["state"], "stopped")
        self.assertLess(stopped["streams"][0]["packets_sent"], started["streams"][0]["packets"])
        self.assertEqual(self.wait_records("stream_done", 1)[0]["state"], "stopped")

    def test_a_job_stops_once_its_client_is_gone(self):
        self.logged_in()
        started = self.stream(pace="wall", wait=False, streams=[{"ssrc": 51, "media": "cif"}])
        self.client.next()
        self.client.close()
        done, = self.wait_records("stream_done", 1)
        self.assertEqual(done["state"], "stopped")
        self.assertLess(done["streams"][0]["packets_sent"], started["streams"][0]["packets"])
        gone, = self.records("unreachable")
        self.assertEqual((gone["to"], gone["jobs"], gone["feeds"]),
                         (f"127.0.0.1:{self.client.port}", [started["job"]], 0))

    def test_reset_stops_streams_and_forgets_the_session(self):
        self.logged_in()
        self.stream(pace="wall", wait=False, streams=[{"ssrc": 61, "media": "cif"}])
        self.peer.reset()
        self.assertEqual(self.peer.received(), [])
        self.assertEqual(self.peer.command("streams", {}), {"jobs": []})
        self.assertIsNone(self.peer.command("state", {})["servers"][0]["client"])

    def test_bad_stream_commands_are_refused(self):
        self.logged_in()
        video = {"ssrc": 1, "media": "cif"}
        cases = [
            {"streams": []},
            {"streams": [{"ssrc": 1, "media": "nosuch"}]},
            {"streams": [video, dict(video)]},
            {"streams": [{"ssrc": 0, "media": "cif"}]},
            {"streams": [video], "pace": "sometimes"},
            {"streams": [{"ssrc": 2, "media": ["cif", "aac-lc"]}]},
            {"streams": [{"ssrc": 2, "media": "aac-lc", "framing": "latm"}]},
            {"streams": [video], "impair": [{"type": "drop"}]},
            {"streams": [video], "pauses": [{"at_ms": 5}]},
        ]
        for args in cases:
            with self.subTest(args=args), self.assertRaises(CommandError):
                self.peer.command("stream", args)
        self.assertEqual(self.peer.command("streams", {}), {"jobs": []})


class MediaCommandTest(PeerCase):
    def test_registered_frames_stream_raw(self):
        info = self.peer.command("media", {"name": "aac-lc"})
        self.assertEqual((info["kind"], info["rate"]), ("audio", 44100))
        self.peer.command("media", {"name": "copy", "path": info["path"], "format": "adts",
                                    "frame_samples": 2048})
        self.logged_in()
        started = self.peer.command("stream", {"streams": [{"ssrc": 71, "media": "copy",
                                                            "frames": 3, "framing": "raw"}],
                                               "pace": "burst", "start_ts": 0, "wait": True})
        self.assertEqual(started["streams"][0]["next_ts"], round(3 * 2048 * 1000 / 44100))
        frames = frames_of(self.client.take(3), 71)
        self.assertEqual([f["ts"] for f in frames], [0, 46, 93])
        self.assertFalse(frames[0]["parts"][0].startswith(b"\xff"))

    def test_unknown_media_and_formats_are_refused(self):
        for args in ({"name": "nosuch"}, {"name": "x", "path": "/nonexistent", "format": "adts"},
                     {"name": "x", "path": "/tmp", "format": "wav"}, {}):
            with self.subTest(args=args), self.assertRaises(CommandError):
                self.peer.command("media", args)


class ServiceWiringTest(unittest.TestCase):
    """The media server inside the service, driven through the control channel."""

    def test_control_channel_reaches_the_media_server(self):
        service = ServiceProcess()
        client = Client(service.addresses["media"])
        try:
            service.post("/media/session", {"reply_token": 7})
            seq = client.session(login())
            self.assertEqual(client.next()[0].seq, seq)
            self.assertEqual(client.next()[1], wire.login_reply_short(21, USER, 1, 7))
            started = service.post("/media/stream", {"streams": [{"ssrc": 81, "media": "aac-lc",
                                                                  "frames": 4}],
                                                     "pace": "burst", "wait": True})
            self.assertEqual(len(client.take(started["streams"][0]["packets"])), 4)
            kinds = [e["kind"] for e in service.get("/received?peer=media")]
            self.assertEqual(kinds, ["login", "stream_done"])
            with self.assertRaises(urllib.error.HTTPError) as caught:
                service.post("/media/stream", {"streams": [{"ssrc": 1, "media": "nosuch"}]})
            self.assertEqual(caught.exception.code, 400)
        finally:
            client.close()
            service.stop()


if __name__ == "__main__":
    unittest.main()
