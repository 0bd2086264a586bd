"""Wire formats spoken with the engine: its little-endian RTP header, the session payloads
carried in payload type 104, resend requests, ECHO, RTCP (big-endian) and the AAC "lg" header."""
import struct

PT_MEDIA_LAST = 99
PT_STREAM_CLOSE = 103
PT_SESSION = 104
PT_RESEND = 105
PT_MIC_LIST = 106
PT_INTERNAL = 110

EXT_ACK_ME = 0       # extension kind of a packet that wants an ECHO
EXT_ACK = 1          # extension kind of an ECHO

RTP_MIN = 12
DATAGRAM_MAX = 1152  # the engine reads at most this many bytes of a datagram
MEDIA_PAYLOAD_MAX = 960

RTCP_TYPES = range(200, 205)
RTCP_SR, RTCP_RR, RTCP_SDES = 200, 201, 202


class WireError(ValueError):
    """A datagram or payload that does not hold what its header or type claims."""


# RTP header ---------------------------------------------------------------

class RtpHeader:
    __slots__ = ("padding", "extension", "csrc_count", "marker", "pt", "seq", "ts", "ssrc",
                 "ext_kind", "ext_length", "length")

    def as_dict(self):
        fields = {"pt": self.pt, "rtp_seq": self.seq, "ts": self.ts, "ssrc": self.ssrc,
                  "marker": self.marker}
        if self.extension:
            fields["ext_kind"] = self.ext_kind
        if self.csrc_count:
            fields["csrc_count"] = self.csrc_count
        return fields


def build_rtp(pt, seq, ts=0, ssrc=0, payload=b"", marker=False, ext_kind=None, ext_bytes=b""):
    """One packet in the engine's header layout; ext_kind None means no extension."""
    first = 0x80
    extension = b""
    if ext_kind is not None:
        first |= 0x10
        extension = struct.pack("<HH", ext_kind & 0xFFFF, len(ext_bytes)) + ext_bytes
    second = (0x80 if marker else 0) | (pt & 0x7F)
    header = struct.pack("<BBHII", first, second, seq & 0xFFFF, ts & 0xFFFFFFFF, ssrc & 0xFFFFFFFF)
    return header + extension + payload


def parse_rtp(data):
    """Returns (header, payload); the header's counts are checked against the datagram."""
    if len(data) < RTP_MIN:
        raise WireError(f"{len(data)} bytes is shorter than an RTP header")
    first, second, seq, ts, ssrc = struct.unpack_from("<BBHII", data, 0)
    header = RtpHeader()
    header.padding = bool(first & 0x20)
    header.extension = bool(first & 0x10)
    header.csrc_count = first & 0x0F
    header.marker = bool(second & 0x80)
    header.pt = second & 0x7F
    header.seq, header.ts, header.ssrc = seq, ts, ssrc
    header.ext_kind = header.ext_length = None
    length = RTP_MIN + 4 * header.csrc_count
    if length > len(data):
        raise WireError(f"CSRC count {header.csrc_count} runs past the {len(data)}-byte datagram")
    if header.extension:
        if length + 4 > len(data):
            raise WireError("extension header runs past the datagram")
        header.ext_kind, header.ext_length = struct.unpack_from("<HH", data, length)
        length += 4 + header.ext_length
        if length > len(data):
            raise WireError(f"extension length {header.ext_length} runs past the datagram")
    header.length = length
    return header, data[length:]


def is_rtcp(data):
    return len(data) >= 2 and data[0] >> 6 == 2 and data[1] in RTCP_TYPES


def build_echo(seq):
    return build_rtp(PT_INTERNAL, seq, 0, 0, b"ECHO", ext_kind=EXT_ACK)


def build_resend_request(ssrc, seq):
    return build_rtp(PT_RESEND, 0, 0, ssrc, struct.pack("<IHH", ssrc, seq, 0))


def parse_resend_request(payload):
    if len(payload) != 8:
        raise WireError(f"resend request of {len(payload)} bytes, not 8")
    ssrc, seq, _ = struct.unpack("<IHH", payload)
    return ssrc, seq


# session payloads (payload type 104) -------------------------------------

LOGIN_VERSION = 734
DEVICE_LEN = 64

# client -> server: type: (name, layout, field names)
_CLIENT_PACKETS = {
    11: ("login", "<HqHI", ("user", "version", "token")),
    103: ("login", "<HqHI64sI", ("user", "version", "token", "device", "client_type")),
    1: ("keepalive", "<HqHI", ("user", "value", "token")),
    30: ("logout", "<HqI", ("user", "token")),
    104: ("list_ack", "<HqI", ("user", "list_seq")),
    100: ("switch", "<Hqiiiii", ("user", "mic", "channel", "stream_kind", "on", "request")),
}

LOGIN_SHORT, LOGIN_LONG = 11, 103


def parse_session(payload):
    """Decodes a payload the client sends; returns (packet name, fields)."""
    if len(payload) < 2:
        raise WireError("session payload without a type")
    kind_type = struct.unpack_from("<H", payload)[0]
    entry = _CLIENT_PACKETS.get(kind_type)
    if entry is None:
        raise WireError(f"unknown session packet type {kind_type}")
    name, layout, names = entry
    size = struct.calcsize(layout)
    if len(payload) < size:
        raise WireError(f"type {kind_type} needs {size} bytes, got {len(payload)}")
    values = struct.unpack_from(layout, payload)
    fields = dict(zip(names, values[1:]))
    if name == "login":
        fields["form"] = "long" if kind_type == LOGIN_LONG else "short"
    if "device" in fields:
        raw = fields["device"]
        fields["device"] = raw.split(b"\0", 1)[0].decode("latin-1")
    if len(payload) > size:
        fields["extra_bytes"] = len(payload) - size
    return name, fields


def build_session(kind_type, *fields):
    """A client packet (tests play the client with it)."""
    layout = _CLIENT_PACKETS[kind_type][1]
    values = list(fields)
    if kind_type == LOGIN_LONG:
        values[3] = values[3].encode("latin-1")[:DEVICE_LEN - 1].ljust(DEVICE_LEN, b"\0")
    return struct.pack(layout, kind_type, *values)


def login_reply_short(reply_type, user, result, token):
    return struct.pack("<HqHI", reply_type, user, result, token & 0xFFFFFFFF)


def login_reply_long(reply_type, user, version, token, device, result):
    device_bytes = device.encode("latin-1")[:DEVICE_LEN - 1].ljust(DEVICE_LEN, b"\0")
    return struct.pack("<HqHI64sI", reply_type, user, version, token & 0xFFFFFFFF,
                       device_bytes, result & 0xFFFFFFFF)


def login_state(user, result):
    return struct.pack("<HqH", 20, user, result)


# The keep-alive answer and the token push are sent with every listed field (20 and 24 bytes);
# "stated" cuts them to the shorter sizes given beside the lists (18 and 22).
def keepalive_answer(user, value, token, stated=False):
    data = struct.pack("<HqHII", 70, user, value, token & 0xFFFFFFFF, 0)
    return data[:18] if stated else data


def token_push(user, result, token, stated=False):
    data = struct.pack("<HqHIII", 71, user, result, token & 0xFFFFFFFF, 0, 0)
    return data[:22] if stated else data


def switch_answer(user, mic, channel, kind, on, request):
    return struct.pack("<Hqiiiii", 101, user, mic, channel, kind, on, request)


# RTCP --------------------------------------------------------------------

def _block(data, offset):
    ssrc, word, highest, jitter, lsr, dlsr = struct.unpack_from(">IIIIII", data, offset)
    return {"ssrc": ssrc, "fraction": word >> 24, "lost": word & 0xFFFFFF, "highest": highest,
            "jitter": jitter, "lsr": lsr, "dlsr": dlsr}


def _blocks(body, offset, count, packet):
    present = (len(body) - offset) // 24
    if count > present:
        packet["error"] = f"report count {count} but room for {present} blocks"
        count = present
    packet["blocks"] = [_block(body, offset + 24 * i) for i in range(count)]


def _sdes_chunks(body, count, packet):
    chunks = []
    offset = 0
    for _ in range(count):
        if offset + 4 > len(body):
            packet["error"] = "SDES chunk runs past the packet"
            break
        chunk = {"ssrc": struct.unpack_from(">I", body, offset)[0], "items": []}
        offset += 4
        while offset < len(body) and body[offset] != 0:
            if offset + 2 > len(body) or offset + 2 + body[offset + 1] > len(body):
                packet["error"] = "SDES item runs past the packet"
                offset = len(body)
                break
            item_type, size = body[offset], body[offset + 1]
            text = body[offset + 2:offset + 2 + size].decode("latin-1")
            chunk["items"].append({"type": item_type, "text": text})
            if item_type == 1:
                chunk["cname"] = text
            offset += 2 + size
        chunk["padding"] = 0
        while offset < len(body) and body[offset] == 0:
            chunk["padding"] += 1
            offset += 1
        chunks.append(chunk)
    packet["chunks"] = chunks


def parse_rtcp(data):
    """Walks a compound datagram; returns (packets, error or None). A bad packet ends the walk."""
    packets = []
    offset = 0
    while offset < len(data):
        if len(data) - offset < 4:
            return packets, f"{len(data) - offset} trailing bytes"
        first, pt, words = struct.unpack_from(">BBH", data, offset)
        if first >> 6 != 2:
            return packets, f"version {first >> 6} at byte {offset}"
        size = (words + 1) * 4
        if offset + size > len(data):
            return packets, f"length {words} at byte {offset} runs past the datagram"
        body = data[offset + 4:offset + size]
        count = first & 0x1F
        packet = {"pt": pt, "count": count, "length": words}
        if pt == RTCP_SR:
            if len(body) < 24:
                packet["error"] = "sender report shorter than its sender info"
            else:
                (packet["ssrc"], packet["ntp_seconds"], packet["ntp_fraction"], packet["rtp_ts"],
                 packet["packets"], packet["octets"]) = struct.unpack_from(">IIIIII", body)
                packet["ntp_middle"] = ntp_middle(packet["ntp_seconds"], packet["ntp_fraction"])
                _blocks(body, 24, count, packet)
        elif pt == RTCP_RR:
            if len(body) < 4:
                packet["error"] = "receiver report without a reporter"
            else:
                packet["reporter"] = struct.unpack_from(">I", body)[0]
                _blocks(body, 4, count, packet)
        elif pt == RTCP_SDES:
            _sdes_chunks(body, count, packet)
        else:
            packet["hex"] = body.hex()
        packets.append(packet)
        offset += size
    return packets, None


def ntp_middle(seconds, fraction):
    """The middle 32 bits of an NTP time, as a report block's last-SR field carries them."""
    return ((seconds & 0xFFFF) << 16) | (fraction >> 16)


def is_probe(data):
    """The round-trip probe: a 28-byte sender report without blocks."""
    return len(data) == 28 and data[0] == 0x80 and data[1] == RTCP_SR and data[2:4] == b"\0\x06"


def report_block(ssrc, fraction=0, lost=0, highest=0, jitter=0, lsr=0, dlsr=0):
    fraction = max(0, min(255, int(fraction)))
    lost = max(0, min(0xFFFFFF, int(lost)))
    return struct.pack(">IIIIII", ssrc & 0xFFFFFFFF, (fraction << 24) | lost, highest & 0xFFFFFFFF,
                       jitter & 0xFFFFFFFF, lsr & 0xFFFFFFFF, dlsr & 0xFFFFFFFF)


def receiver_report(reporter, blocks):
    """blocks: dicts with report_block's arguments (at most 31)."""
    if len(blocks) > 31:
        raise WireError("a receiver report carries at most 31 blocks")
    body = b"".join(report_block(**block) for block in blocks)
    return struct.pack(">BBHI", 0x80 | len(blocks), RTCP_RR, 6 * len(blocks) + 1,
                       reporter & 0xFFFFFFFF) + body


# AAC framing -------------------------------------------------------------

LG_MAGIC = 0x676C


def lg_frame(raw):
    if len(raw) > 0xFFFF:
        raise WireError("AAC frame too long for the lg header")
    return struct.pack("<HHI", LG_MAGIC, len(raw), 0) + raw
