import os
import tempfile
import unittest

from peers import mediastreams as ms
from peers import mediawire as wire

AUD = b"\0\0\0\1\x09\x10"
SPS = b"\0\0\0\1\x67\x42\xc0\x0c"
PPS = b"\0\0\0\1\x68\xcb\x83"
IDR = b"\0\0\1\x65\x88\x84\x00"
P_SLICE = b"\0\0\1\x41\x9a\x02"


def adts(payload, protection_absent=True, rate_index=4, channels=2):
    header_length = 7 if protection_absent else 9
    length = header_length + len(payload)
    header = bytes([0xFF, 0xF0 | (1 if protection_absent else 0),
                    (1 << 6) | (rate_index << 2) | (channels >> 2),
                    ((channels & 3) << 6) | (length >> 11), (length >> 3) & 0xFF,
                    ((length & 7) << 5) | 0x1F, 0xFC])
    return header + (b"\0\0" if not protection_absent else b"") + payload


class SplittingTest(unittest.TestCase):
    def test_access_units_are_cut_before_each_delimiter(self):
        stream = b"\0\0\1\x06\x05" + AUD + SPS + PPS + IDR + AUD + P_SLICE + b"\0\0\1\x09\x30" + P_SLICE
        units = ms.split_access_units(stream)
        self.assertEqual(b"".join(units), stream)
        self.assertEqual(len(units), 3)
        self.assertTrue(units[0].startswith(b"\0\0\1\x06"))       # leading SEI stays with unit 0
        self.assertTrue(units[1].startswith(AUD) and units[2].startswith(b"\0\0\1\x09"))
        self.assertEqual([5 in ms.nal_types(u) for u in units], [True, False, False])

    def test_stream_without_delimiters_is_refused(self):
        with self.assertRaises(ms.MediaError):
            ms.split_access_units(SPS + IDR)

    def test_adts_frames_keep_and_strip_their_headers(self):
        data = adts(b"\x21\x00abc") + adts(b"\x21\x01de", protection_absent=False)
        frames = ms.split_adts(data)
        self.assertEqual([raw for _, raw, _ in frames], [b"\x21\x00abc", b"\x21\x01de"])
        self.assertEqual(b"".join(whole for whole, _, _ in frames), data)
        self.assertEqual({rate for _, _, rate in frames}, {44100})

    def test_broken_adts_is_refused(self):
        good = adts(b"xyz")
        cases = [("no sync word", b"\x00" + good[1:]),
                 ("frame longer than the data", good[:-1]),
                 ("length below the header", good[:3] + bytes([0x80, 0x00 | 0, 0x1F]) + good[6:])]
        for name, data in cases:
            with self.subTest(name), self.assertRaises(ms.MediaError):
                ms.split_adts(data)


def rtp(data):
    return wire.parse_rtp(data)


class PacketisingTest(unittest.TestCase):
    def test_frame_of_several_packets_carries_its_count_in_the_first(self):
        payload = bytes(range(256)) * 8        # 2048 bytes -> 960 + 960 + 128
        packets = ms.frame_packets(payload, 29, 65535, 1000, 77, key=True)
        headers = [rtp(p)[0] for p in packets]
        self.assertEqual([h.seq for h in headers], [65535, 0, 1])
        self.assertEqual([h.extension for h in headers], [True, True, True])
        self.assertEqual([h.ext_kind for h in headers], [3, 0, 0])
        self.assertEqual([h.ext_length for h in headers], [0, 0, 0])
        self.assertEqual([h.marker for h in headers], [True, False, False])
        self.assertEqual({(h.ts, h.ssrc, h.pt) for h in headers}, {(1000, 77, 29)})
        self.assertEqual(b"".join(rtp(p)[1] for p in packets), payload)
        self.assertLessEqual(max(len(p) for p in packets), 12 + 4 + 960)
        # the count sits little-endian where the extension kind would be
        self.assertEqual(packets[0][12:16], b"\x03\x00\x00\x00")

    def test_frame_of_one_packet_has_no_extension(self):
        for size in (1, 960):
            with self.subTest(size=size):
                packet, = ms.frame_packets(bytes(size), 11, 5, 0, 1, key=False)
                header, payload = rtp(packet)
                self.assertFalse(header.extension or header.marker)
                self.assertEqual(len(payload), size)

    def test_audio_framings(self):
        frame = ms.Frame(adts(b"RAW"), 23.2, raw=b"RAW")
        self.assertEqual(ms.framed(frame, "adts"), adts(b"RAW"))
        self.assertEqual(ms.framed(frame, "raw"), b"RAW")
        self.assertEqual(ms.framed(frame, "lg"), b"lg\x03\x00\x00\x00\x00\x00RAW")


def media(kind, sizes, duration, keys=()):
    frames = [ms.Frame(bytes([n % 256]) * size, duration, n in keys, raw=None)
              for n, size in enumerate(sizes)]
    return ms.Media("test", kind, frames, "-", {})


def stream(sizes=(100,) * 10, duration=66.67, start_seq=100, start_ts=0, frames=None, keys=(0,)):
    source = media("video", sizes, duration, keys)
    return ms.Stream(0, 42, [source], len(sizes) if frames is None else frames, 29, None,
                     start_seq, start_ts, 0, 960)


class StreamTest(unittest.TestCase):
    def test_timestamps_follow_frame_durations_and_wrap(self):
        s = stream(start_ts=0xFFFFFF00, frames=4)
        self.assertEqual([ts for _, _, ts, _, _ in s.frames()],
                         [0xFFFFFF00, 0xFFFFFF43, 0xFFFFFF85, 0xFFFFFFC8])
        self.assertEqual(s.end(), (104, 0x0B))          # 266.68 ms after the start

    def test_media_loops_when_more_frames_are_asked(self):
        s = stream(sizes=(100, 2000, 50), frames=7, keys=(0,))
        payloads = [p for _, _, _, p, _ in s.frames()]
        self.assertEqual([len(p) for p in payloads], [100, 2000, 50, 100, 2000, 50, 100])
        self.assertEqual(s.packet_count(), 1 + 3 + 1 + 1 + 3 + 1 + 1)

    def test_media_list_plays_in_turn_from_the_first_frame(self):
        first = media("video", (10, 11, 12), 100.0)
        second = media("video", (20, 21), 50.0)
        s = ms.Stream(0, 42, [first, second], 5, 29, None, 0, 1000, 2, 960)
        self.assertEqual([(ts, len(p)) for _, _, ts, p, _ in s.frames()],
                         [(1000, 12), (1100, 20), (1150, 21), (1200, 10), (1300, 11)])

    def test_packets_carry_consecutive_sequence_numbers_across_the_wrap(self):
        s = stream(sizes=(2000, 100, 100), start_seq=65533)
        packets = list(ms.stream_packets(s))
        self.assertEqual([p.seq for p in packets], [65533, 65534, 65535, 0, 1])
        self.assertEqual([p.frame for p in packets], [0, 0, 0, 1, 2])
        self.assertEqual([rtp(p.data)[0].seq for p in packets], [p.seq for p in packets])

    def test_due_times_spread_a_frame_and_never_go_back(self):
        s = stream(sizes=(3000, 100), duration=1.0)
        dues = [p.due for p in ms.stream_packets(s, packet_gap_ms=0.5, offset_ms=10)]
        self.assertEqual(dues, [10.0, 10.5, 11.0, 11.5, 11.5])


def plan(rules, sizes=(100,) * 20, seed=0, start_seq=0):
    s = stream(sizes=sizes, start_seq=start_seq)
    parsed = [ms.Rule(n, rule, seed) for n, rule in enumerate(rules)]
    return list(ms.impaired(s, ms.stream_packets(s), parsed))


def sent_seqs(items):
    return [rtp(data)[0].seq for item in items for data in item.sends]


class ImpairmentTest(unittest.TestCase):
    def test_every_packet_is_kept_for_resends_once_whatever_is_sent(self):
        rules = [{"type": "drop", "packets": [1]}, {"type": "reorder", "packets": [4], "by": 2},
                 {"type": "duplicate", "seqs": [7]}, {"type": "truncate", "frames": [9]}]
        items = plan(rules)
        kept = [item.packet.seq for item in items if item.packet is not None]
        self.assertEqual(kept, list(range(20)))

    def test_selection_and_effect_of_each_kind(self):
        every = list(range(20))
        cases = [
            ("drop by index", [{"type": "drop", "packets": [0, 5]}],
             [s for s in every if s not in (0, 5)]),
            ("drop by sequence number", [{"type": "drop", "seqs": [3]}],
             [s for s in every if s != 3]),
            ("drop a burst", [{"type": "drop", "at": 10, "length": 4}],
             [s for s in every if not 10 <= s < 14]),
            ("duplicate", [{"type": "duplicate", "packets": [2], "copies": 3}],
             [0, 1, 2, 2, 2] + every[3:]),
            ("reorder by one", [{"type": "reorder", "packets": [4]}],
             [0, 1, 2, 3, 5, 4] + every[6:]),
            ("reorder by three", [{"type": "reorder", "packets": [4], "by": 3}],
             [0, 1, 2, 3, 5, 6, 7, 4] + every[8:]),
            ("reorder at the end flushes", [{"type": "reorder", "packets": [19], "by": 5}], every),
        ]
        for name, rules, expected in cases:
            with self.subTest(name):
                self.assertEqual(sent_seqs(plan(rules)), expected)

    def test_notes_name_each_impaired_packet(self):
        items = plan([{"type": "drop", "packets": [2]}, {"type": "duplicate", "packets": [5]}],
                     start_seq=65535)
        notes = [note for item in items for note in item.notes]
        self.assertEqual(notes, [
            {"type": "drop", "ssrc": 42, "rtp_seq": 1, "packet": 2, "frame": 2},
            {"type": "duplicate", "ssrc": 42, "rtp_seq": 4, "packet": 5, "frame": 5, "copies": 2}])

    def test_damaging_kinds_produce_what_they_say(self):
        sizes = (100,) * 3
        truncated = plan([{"type": "truncate", "packets": [1], "to": 11}], sizes)[1].sends
        self.assertEqual([len(d) for d in truncated], [11])
        oversized = plan([{"type": "oversize", "packets": [1], "size": 1200}], sizes)[1].sends
        self.assertEqual([len(d) for d in oversized], [1200])
        for field in ("csrc", "extension"):
            with self.subTest(field=field):
                for size in (100, 3000):        # one-packet and several-packet frames
                    for item in plan([{"type": "bad_header", "frames": [0], "field": field}],
                                     (size,))[:1]:
                        with self.assertRaises(wire.WireError):
                            wire.parse_rtp(item.sends[0])

    def test_random_loss_is_seeded(self):
        rules = [{"type": "drop", "rate": 0.3}]
        sizes = (100,) * 200
        first = sent_seqs(plan(rules, sizes, seed=7))
        self.assertEqual(first, sent_seqs(plan(rules, sizes, seed=7)))
        self.assertNotEqual(first, sent_seqs(plan(rules, sizes, seed=8)))
        self.assertTrue(100 < len(first) < 180)

    def test_rules_limited_to_other_streams_leave_this_one(self):
        self.assertEqual(len(sent_seqs(plan([{"type": "drop", "ssrc": [7, 8], "rate": 1.0}]))), 20)

    def test_bad_rules_are_refused(self):
        for rule in ({"type": "explode", "packets": [1]}, {"type": "drop"},
                     {"type": "bad_header", "packets": [1], "field": "payload"}):
            with self.subTest(rule=rule), self.assertRaises(ms.MediaError):
                ms.Rule(0, rule, 0)


class GeneratedMediaTest(unittest.TestCase):
    """The generated streams (made once per cache directory)."""

    def test_cif_video_has_a_key_frame_every_thirty(self):
        video = ms.generated_media("cif", ms.PRESETS["cif"])
        self.assertEqual(len(video.frames), 300)
        self.assertEqual([n for n, f in enumerate(video.frames) if f.key], list(range(0, 300, 30)))
        for frame in video.frames[:31]:
            self.assertTrue(frame.data.startswith(b"\0\0\0\1\x09"))
        self.assertIn(7, ms.nal_types(video.frames[30].data))      # headers repeated
        with open(video.path, "rb") as source:
            self.assertEqual(b"".join(f.data for f in video.frames), source.read())

    def test_microphone_presets_are_small_plain_colours(self):
        for name, colour in (("mic1-red", "red"), ("mic2-green", "lime"), ("mic3-blue", "blue")):
            with self.subTest(name=name):
                spec = ms.PRESETS[name]
                self.assertIn(f"color=c={colour}:size=176x144:rate=10", ms.ffmpeg_command(spec, "o"))
                video = ms.generated_media(name, spec)
                self.assertEqual((video.info["width"], video.info["height"]), (176, 144))
                self.assertEqual(len(video.frames), 200)
                self.assertTrue(video.frames[0].key)
        for bad in ("red;rm", "0x12345", 7):
            with self.subTest(colour=bad), self.assertRaises(ms.MediaError):
                ms.ffmpeg_command(dict(ms.PRESETS["mic1-red"], color=bad), "o")

    def test_aac_lc_splits_into_adts_frames(self):
        audio = ms.generated_media("aac-lc", ms.PRESETS["aac-lc"])
        self.assertEqual((audio.info["rate"], audio.info["channels"]), (44100, 2))
        self.assertGreater(len(audio.frames), 850)
        self.assertAlmostEqual(audio.frames[0].duration, 1024 * 1000 / 44100)
        self.assertTrue(audio.adts)
        self.assertTrue(all(f.data.endswith(f.raw) and len(f.data) - len(f.raw) == 7
                            for f in audio.frames))

    def test_frame_files_and_adts_files_give_the_same_raw_frames(self):
        audio = ms.generated_media("aac-lc", ms.PRESETS["aac-lc"])
        with tempfile.TemporaryDirectory() as directory:
            for n, frame in enumerate(audio.frames[:20]):
                with open(os.path.join(directory, f"{n:05d}.aac"), "wb") as out:
                    out.write(frame.raw)
            files = ms.audio_media_frames("he", directory, 44100, 2048)
        self.assertEqual([f.raw for f in files.frames], [f.raw for f in audio.frames[:20]])
        self.assertFalse(files.adts)
        self.assertAlmostEqual(files.frames[0].duration, 2048 * 1000 / 44100)
        again = ms.audio_media_adts("copy", audio.path, frame_samples=2048)
        self.assertAlmostEqual(again.frames[0].duration, 2048 * 1000 / 44100)

    def test_bad_specs_are_refused_before_running_ffmpeg(self):
        for spec in ({"kind": "video", "width": 352, "height": 288, "fps": 0, "seconds": 1, "gop": 1},
                     {"kind": "audio", "rate": 44100, "channels": 9, "bitrate": 1, "seconds": 1},
                     {"kind": "text", "seconds": 1}):
            with self.subTest(spec=spec), self.assertRaises(ms.MediaError):
                ms.generate(spec)


if __name__ == "__main__":
    unittest.main()
