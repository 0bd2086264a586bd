"""Test media for the media server: generation (ffmpeg/x264, cached on disk), splitting into
frames, packetising into the engine's RTP packets and the seeded impairment plan."""
import fcntl
import hashlib
import os
import random
import shutil
import subprocess
import tempfile
import zlib

from . import mediawire as wire

# Generated media by name; a stream may also name a registered file or pass a spec dict.
PRESETS = {
    "cif": {"kind": "video", "width": 352, "height": 288, "fps": 15, "seconds": 20, "gop": 30},
    "vga": {"kind": "video", "width": 640, "height": 480, "fps": 15, "seconds": 20, "gop": 30},
    # One plain colour per microphone of the three-microphone room (small, 10 fps).
    "mic1-red": {"kind": "video", "width": 176, "height": 144, "fps": 10, "seconds": 20, "gop": 20,
                 "color": "red"},
    "mic2-green": {"kind": "video", "width": 176, "height": 144, "fps": 10, "seconds": 20, "gop": 20,
                   "color": "lime"},
    "mic3-blue": {"kind": "video", "width": 176, "height": 144, "fps": 10, "seconds": 20, "gop": 20,
                  "color": "blue"},
    "aac-lc": {"kind": "audio", "rate": 44100, "channels": 2, "bitrate": 96000, "seconds": 20},
    "aac-lc-mono": {"kind": "audio", "rate": 44100, "channels": 1, "bitrate": 64000, "seconds": 20},
}

VIDEO_PT = 29   # the engine's code of the H.264 decoder it builds on FFmpeg
AUDIO_PT = 11   # AAC

ADTS_RATES = (96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000,
              7350)


class MediaError(Exception):
    """Media that cannot be generated, read or split."""


def cache_dir():
    path = os.environ.get("PEERS_MEDIA_CACHE") or os.path.join(
        tempfile.gettempdir(), f"peers-media-{os.getuid()}")
    os.makedirs(path, exist_ok=True)
    return path


# generation ---------------------------------------------------------------

def _int(spec, key, low, high):
    value = spec.get(key)
    if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
        raise MediaError(f"media {key} must be an integer from {low} to {high}, not {value!r}")
    return value


def _color(value):
    """A colour for ffmpeg's colour source: a name of letters or "0xRRGGBB"."""
    if isinstance(value, str) and (value.isalpha() or (
            value.startswith("0x") and len(value) == 8 and all(c in "0123456789abcdefABCDEF"
                                                               for c in value[2:]))):
        return value
    raise MediaError(f"media color must be a colour name or 0xRRGGBB, not {value!r}")


FONT_FILES = ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")


def _label(value):
    """A caption for drawtext: letters, digits, CJK and spaces only (nothing to escape)."""
    if not isinstance(value, str):
        raise MediaError(f"a scene label is a text, not {value!r}")
    return "".join(c for c in value if c.isalnum() or c == " ")[:24] or " "


def scene_filter(scene, width, height):
    """A moving picture that names itself: a coloured ground, a box sliding across, a dot
    bouncing, the label and the running time."""
    seed = _int(scene, "seed", 0, 1 << 30) if "seed" in scene else 0
    speed = 30 + seed % 40
    parts = [f"drawbox=x='mod(t*{speed},{width + 40})-40':y={height * 2 // 3}:w=40:h=40:"
             "color=white@0.45:t=fill",
             f"drawbox=x={width // 10 + seed % (width // 2)}:y='{height // 2}+{height // 4}*sin(t*{2 + seed % 3})':"
             "w=14:h=14:color=yellow@0.85:t=fill"]
    font = next((f for f in FONT_FILES if os.path.exists(f)), None)
    if font is not None:
        parts.append(f"drawtext=fontfile={font}:text='{_label(scene.get('label', ''))}':fontsize={height // 6}:"
                     f"fontcolor=white:x=(w-text_w)/2:y={height // 6}")
        parts.append(f"drawtext=fontfile={font}:text='%{{pts\\:hms}}':fontsize={height // 11}:"
                     "fontcolor=white@0.8:x=(w-text_w)/2:y=h-th-8")
    return ",".join(parts)


def ffmpeg_command(spec, out):
    """The ffmpeg arguments that make a generated medium (also its cache key)."""
    seconds = _int(spec, "seconds", 1, 600)
    if spec["kind"] == "video":
        width, height = _int(spec, "width", 16, 1920), _int(spec, "height", 16, 1088)
        fps, gop = _int(spec, "fps", 1, 60), _int(spec, "gop", 1, 600)
        source = f"testsrc2=size={width}x{height}:rate={fps}"
        if "color" in spec:
            source = f"color=c={_color(spec['color'])}:size={width}x{height}:rate={fps}"
        filters = []
        if isinstance(spec.get("scene"), dict):
            filters = ["-vf", scene_filter(spec["scene"], width, height)]
        return ["-f", "lavfi", "-i", source, "-t", str(seconds), *filters,
                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0",
                "-g", str(gop), "-x264-params", "aud=1:repeat-headers=1", "-f", "h264", out]
    if spec["kind"] == "audio":
        rate, channels = _int(spec, "rate", 8000, 96000), _int(spec, "channels", 1, 2)
        bitrate = _int(spec, "bitrate", 8000, 512000)
        tones = "|".join(f"0.4*sin(2*PI*{440 + 220 * c}*t)" for c in range(channels))
        if "tune" in spec:
            # A short tune of four notes a second apart, its own for every seed.
            tune = _int(spec, "tune", 0, 1 << 30)
            notes = [220 * 2 ** (((tune >> (3 * i)) % 8) / 12) for i in range(4)]
            melody = "+".join(f"{notes[i]:.1f}*eq(mod(floor(t*2)\\,4)\\,{i})" for i in range(4))
            tones = "|".join(f"0.3*sin(2*PI*({melody})*{1 + c * 0.5}*t)" for c in range(channels))
        return ["-f", "lavfi", "-i", f"aevalsrc=exprs={tones}:s={rate}:d={seconds}",
                "-c:a", "aac", "-b:a", str(bitrate), "-f", "adts", out]
    raise MediaError(f"media kind must be video or audio, not {spec.get('kind')!r}")


def generate(spec):
    """Path of the generated file, made once per cache directory (safe across processes)."""
    key_args = ffmpeg_command(spec, "OUT")
    digest = hashlib.sha1("\0".join(key_args).encode()).hexdigest()[:16]
    suffix = ".h264" if spec["kind"] == "video" else ".aac"
    directory = cache_dir()
    path = os.path.join(directory, f"{spec['kind']}-{digest}{suffix}")
    if os.path.exists(path):
        return path
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        raise MediaError("ffmpeg is not installed")
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(path):
            return path
        partial = f"{path}.{os.getpid()}.part"
        run = subprocess.run([ffmpeg, "-nostdin", "-loglevel", "error", "-y",
                              *ffmpeg_command(spec, partial)],
                             capture_output=True, text=True, timeout=120)
        if run.returncode != 0 or not os.path.exists(partial):
            raise MediaError(f"ffmpeg failed: {run.stderr.strip()[-500:]}")
        os.replace(partial, path)
    return path


# splitting -----------------------------------------------------------------

def _start_codes(data):
    """Offsets of every NAL start code (3- or 4-byte) with the offset of the NAL header."""
    found = []
    index = data.find(b"\0\0\1")
    while index >= 0:
        start = index - 1 if index > 0 and data[index - 1] == 0 else index
        found.append((start, index + 3))
        index = data.find(b"\0\0\1", index + 3)
    return found


def nal_types(unit):
    return [unit[header] & 0x1F for _, header in _start_codes(unit) if header < len(unit)]


def split_access_units(data):
    """Splits an Annex-B stream before every access-unit delimiter (NAL type 9)."""
    cuts = [start for start, header in _start_codes(data)
            if header < len(data) and data[header] & 0x1F == 9]
    if not cuts:
        raise MediaError("no access-unit delimiters in the H.264 stream")
    cuts[0] = 0     # anything before the first delimiter belongs to the first unit
    return [data[a:b] for a, b in zip(cuts, cuts[1:] + [len(data)])]


def parse_adts_header(data, offset=0):
    """Returns (header length, frame length, sample rate, channels) of the frame at offset."""
    if len(data) - offset < 7 or data[offset] != 0xFF or data[offset + 1] & 0xF6 != 0xF0:
        raise MediaError(f"no ADTS sync word at byte {offset}")
    header_length = 7 if data[offset + 1] & 1 else 9
    rate_index = (data[offset + 2] >> 2) & 0x0F
    channels = ((data[offset + 2] & 1) << 2) | (data[offset + 3] >> 6)
    frame_length = ((data[offset + 3] & 3) << 11) | (data[offset + 4] << 3) | (data[offset + 5] >> 5)
    if rate_index >= len(ADTS_RATES):
        raise MediaError(f"ADTS sampling index {rate_index} at byte {offset}")
    if frame_length < header_length or offset + frame_length > len(data):
        raise MediaError(f"ADTS frame length {frame_length} at byte {offset}")
    return header_length, frame_length, ADTS_RATES[rate_index], channels


def split_adts(data):
    """Returns [(whole frame, raw frame, sample rate)] for an ADTS stream."""
    frames = []
    offset = 0
    while offset < len(data):
        header_length, frame_length, rate, _ = parse_adts_header(data, offset)
        frame = data[offset:offset + frame_length]
        frames.append((frame, frame[header_length:], rate))
        offset += frame_length
    if not frames:
        raise MediaError("empty ADTS stream")
    return frames


# media ---------------------------------------------------------------------

class Frame:
    __slots__ = ("data", "raw", "duration", "key")

    def __init__(self, data, duration, key=False, raw=None):
        self.data = data        # as stored: an access unit, an ADTS frame or a raw AAC frame
        self.raw = raw          # audio: the frame without an ADTS header
        self.duration = duration
        self.key = key


class Media:
    def __init__(self, name, kind, frames, path, info, adts=False):
        self.name, self.kind, self.frames, self.path = name, kind, frames, path
        self.adts = adts        # audio frames stored with their ADTS headers
        self.info = dict(info, name=name, kind=kind, path=path, frames=len(frames),
                         duration_ms=round(sum(f.duration for f in frames), 3))


def video_media(name, path, fps):
    with open(path, "rb") as source:
        units = split_access_units(source.read())
    frames = [Frame(unit, 1000.0 / fps, 5 in nal_types(unit)) for unit in units]
    return Media(name, "video", frames, path, {"fps": fps})


def audio_media_adts(name, path, frame_samples=1024):
    with open(path, "rb") as source:
        parts = split_adts(source.read())
    rate = parts[0][2]
    frames = [Frame(frame, frame_samples * 1000.0 / frame_rate, raw=raw)
              for frame, raw, frame_rate in parts]
    _, _, _, channels = parse_adts_header(parts[0][0])
    return Media(name, "audio", frames, path, {"rate": rate, "channels": channels}, adts=True)


def audio_media_frames(name, directory, rate, frame_samples):
    """One raw AAC frame per file, in name order."""
    names = sorted(n for n in os.listdir(directory) if os.path.isfile(os.path.join(directory, n)))
    if not names:
        raise MediaError(f"no frame files in {directory}")
    frames = []
    for file_name in names:
        with open(os.path.join(directory, file_name), "rb") as source:
            data = source.read()
        frames.append(Frame(data, frame_samples * 1000.0 / rate, raw=data))
    return Media(name, "audio", frames, directory, {"rate": rate})


def generated_media(name, spec):
    path = generate(spec)
    if spec["kind"] == "video":
        media = video_media(name, path, spec["fps"])
        media.info.update(width=spec["width"], height=spec["height"])
        return media
    media = audio_media_adts(name, path)
    media.info.update(bitrate=spec["bitrate"])
    return media


# packets -------------------------------------------------------------------

def chunks(data, size=wire.MEDIA_PAYLOAD_MAX):
    return [data[i:i + size] for i in range(0, len(data), size)] or [b""]


def frame_packets(payload, pt, seq, ts, ssrc, key, max_payload=wire.MEDIA_PAYLOAD_MAX):
    """The packets of one frame. Several packets: each sets the extension flag, the first one's
    extension-kind field holds the packet count and the others hold 0; one packet: no extension.
    The marker is set on the first packet of a key frame."""
    parts = chunks(payload, max_payload)
    packets = []
    for index, part in enumerate(parts):
        if len(parts) == 1:
            ext = None
        else:
            ext = len(parts) if index == 0 else 0
        packets.append(wire.build_rtp(pt, seq + index, ts, ssrc, part,
                                      marker=key and index == 0, ext_kind=ext))
    return packets


def framed(frame, framing):
    """An audio frame's payload: 'adts' keeps the ADTS header, 'raw' strips it, 'lg' puts the
    8-byte lg header before the raw frame. Video frames are access units as they stand."""
    if framing is None:
        return frame.data
    if framing == "adts":
        return frame.data
    if framing == "raw":
        return frame.raw
    if framing == "lg":
        return wire.lg_frame(frame.raw)
    raise MediaError(f"unknown framing {framing!r}")


class Stream:
    """One RTP stream of a job: a medium (or several played in turn) cut into packets."""

    def __init__(self, index, ssrc, medias, frames, pt, framing, start_seq, start_ts, first_frame,
                 max_payload):
        self.index, self.ssrc, self.medias = index, ssrc, medias
        self.kind = medias[0].kind
        self.frame_count, self.pt, self.framing = frames, pt, framing
        self.start_seq, self.start_ts, self.first_frame = start_seq, start_ts, first_frame
        self.max_payload = max_payload
        self.timeline = [frame for media in medias for frame in media.frames]

    def frames(self):
        """Yields (frame number, offset ms, timestamp, payload, key frame)."""
        offset = 0.0
        for number in range(self.frame_count):
            frame = self.timeline[(self.first_frame + number) % len(self.timeline)]
            ts = (self.start_ts + int(round(offset))) & 0xFFFFFFFF
            yield number, offset, ts, framed(frame, self.framing), frame.key
            offset += frame.duration

    def packet_count(self):
        return sum(len(chunks(payload, self.max_payload)) for _, _, _, payload, _ in self.frames())

    def end(self):
        """Sequence number and timestamp that a following stream would continue with."""
        offset = sum(self.timeline[(self.first_frame + n) % len(self.timeline)].duration
                     for n in range(self.frame_count))
        return ((self.start_seq + self.packet_count()) & 0xFFFF,
                (self.start_ts + int(round(offset))) & 0xFFFFFFFF)


class Packet:
    __slots__ = ("stream", "index", "frame", "seq", "ts", "due", "data", "last_of_frame")


def stream_packets(stream, packet_gap_ms=0.0, offset_ms=0.0):
    """Packets of a stream in order with their due times (ms after the job's start)."""
    index = 0
    seq = stream.start_seq
    last_due = 0.0
    for number, offset, ts, payload, key in stream.frames():
        packets = frame_packets(payload, stream.pt, seq, ts, stream.ssrc, key, stream.max_payload)
        for position, data in enumerate(packets):
            packet = Packet()
            packet.stream, packet.index, packet.frame = stream.index, index, number
            packet.seq = (seq + position) & 0xFFFF
            packet.ts, packet.data = ts, data
            packet.due = last_due = max(last_due, offset_ms + offset + position * packet_gap_ms)
            packet.last_of_frame = position == len(packets) - 1
            index += 1
            yield packet
        seq = (seq + len(packets)) & 0xFFFF


def frame_record(number, ts, seq, count, payload, key):
    return {"frame": number, "ts": ts, "seq": seq, "packets": count, "size": len(payload),
            "crc32": zlib.crc32(payload), "key": key}


# impairments ---------------------------------------------------------------

IMPAIRMENTS = ("drop", "duplicate", "reorder", "truncate", "oversize", "bad_header")


class Rule:
    def __init__(self, number, spec, seed):
        self.kind = spec.get("type")
        if self.kind not in IMPAIRMENTS:
            raise MediaError(f"impairment type must be one of {', '.join(IMPAIRMENTS)}, "
                             f"not {self.kind!r}")
        ssrc = spec.get("ssrc")
        self.ssrcs = None if ssrc is None else set(ssrc if isinstance(ssrc, list) else [ssrc])
        self.packets = set(spec.get("packets", []))
        self.frames = set(spec.get("frames", []))
        self.seqs = {s & 0xFFFF for s in spec.get("seqs", [])}
        self.rate = float(spec.get("rate", 0.0))
        self.burst = None
        if "at" in spec:
            self.burst = (int(spec["at"]), int(spec["at"]) + int(spec.get("length", 1)))
        if not (self.packets or self.frames or self.seqs or self.rate or self.burst):
            raise MediaError(f"impairment {self.kind} selects no packet: give packets, frames, "
                             "seqs, rate or at/length")
        self.copies = int(spec.get("copies", 2))
        self.by = max(1, int(spec.get("by", 1)))
        self.to = int(spec.get("to", 11))
        self.size = int(spec.get("size", 1100))
        self.field = spec.get("field", "csrc")
        if self.field not in ("csrc", "extension"):
            raise MediaError("bad_header field must be csrc or extension")
        self.number, self.seed = number, seed

    def random_for(self, ssrc):
        return random.Random(f"{self.seed}:{ssrc}:{self.number}")

    def applies(self, packet, ssrc, draw):
        if self.ssrcs is not None and ssrc not in self.ssrcs:
            return False
        hit = (packet.index in self.packets or packet.frame in self.frames
               or packet.seq in self.seqs
               or (self.burst is not None and self.burst[0] <= packet.index < self.burst[1]))
        return hit or (draw is not None and draw < self.rate)


def corrupt_header(data, field):
    """Makes the header's counts claim more bytes than the datagram holds."""
    data = bytearray(data)
    if field == "csrc":
        data[0] = (data[0] & 0xF0) | 0x0F
        return bytes(data[:12 + 4 * 15 - 1])
    start = 12 + 4 * (data[0] & 0x0F)
    if not data[0] & 0x10:
        data[0] |= 0x10
        data[start:start + 2] = b"\0\0"
    data[start + 2:start + 4] = b"\xff\xff"
    return bytes(data)


def oversized(data, size):
    return data + bytes(max(0, size - len(data)))


class Item:
    """One step of the send schedule: datagrams to send and the pristine packet to keep."""
    __slots__ = ("due", "stream", "order", "sends", "packet", "notes")

    def __init__(self, due, stream, order, sends, packet, notes):
        self.due, self.stream, self.order = due, stream, order
        self.sends, self.packet, self.notes = sends, packet, notes

    def key(self):
        return (self.due, self.stream, self.order)


def impaired(stream, packets, rules):
    """Applies the rules to a stream's packets; yields Items in the stream's send order."""
    draws = [rule.random_for(stream.ssrc) if rule.rate else None for rule in rules]
    held = []       # [packets still to pass, item]
    order = 0
    last_due = 0.0
    for packet in packets:
        notes = []
        sends = [packet.data]
        hold = None
        for rule, rng in zip(rules, draws):
            draw = rng.random() if rng is not None else None
            if not sends or not rule.applies(packet, stream.ssrc, draw):
                continue
            note = {"type": rule.kind, "ssrc": stream.ssrc, "rtp_seq": packet.seq,
                    "packet": packet.index, "frame": packet.frame}
            if rule.kind == "drop":
                sends = []
            elif rule.kind == "duplicate":
                sends = sends * max(1, rule.copies)
                note["copies"] = max(1, rule.copies)
            elif rule.kind == "reorder":
                hold = rule.by
                note["by"] = rule.by
            elif rule.kind == "truncate":
                sends = [data[:rule.to] for data in sends]
                note["to"] = rule.to
            elif rule.kind == "oversize":
                sends = [oversized(data, rule.size) for data in sends]
                note["size"] = rule.size
            elif rule.kind == "bad_header":
                sends = [corrupt_header(data, rule.field) for data in sends]
                note["field"] = rule.field
            notes.append(note)
        if hold is not None and sends:
            # the packet is kept for resends at its own place and sent after `hold` others
            yield Item(packet.due, stream.index, order, [], packet, [])
        else:
            yield Item(packet.due, stream.index, order, sends, packet, notes)
        order += 1
        for entry in held:
            entry[0] -= 1
        for _, late in [entry for entry in held if entry[0] <= 0]:
            late.due, late.order = packet.due, order
            order += 1
            yield late
        held = [entry for entry in held if entry[0] > 0]
        if hold is not None and sends:
            held.append([hold, Item(None, stream.index, None, sends, None, notes)])
        last_due = packet.due
    for _, late in held:
        late.due, late.order = last_due, order
        order += 1
        yield late
