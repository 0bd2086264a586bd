"""Account-gateway wire format: cipher, enciphered datagram and the account messages.

Datagram (little-endian):   N:u16 | packet (N - 4 bytes, multiple of 8) | trailer:u32 (101010)
Packet (enciphered, ECB):   L:u16 | body (L bytes) | zero padding to a multiple of 8
Body:                       lead:u8 (0) | P:u16 | payload (P bytes) | sequence:u16 | kind:u8
                            | need_reply:u8 | user id low:u32 | user id high:u32
Payload:                    type:u16 | the message's fields (MESSAGES below)

The cipher is the service's Blowfish (servicecipher).
"""
import struct

from .servicecipher import ServiceCipher

GATEWAY_KEY = b"Kom;7vaT"
TRAILER = 101010
BODY_OVERHEAD = 15          # lead, payload length, sequence, kind, need-reply, user id
MAX_BODY = 20000

KIND_REQUEST = 0
KIND_REPLY = 1
KIND_ACK = 2


class WireError(ValueError):
    """Bytes that do not form what they claim to be."""


# cipher -------------------------------------------------------------------------------------

class PacketCipher(ServiceCipher):
    """Block and packet enciphering with one key."""

    def __init__(self, key=GATEWAY_KEY):
        super().__init__(key)

    def encrypt_packet(self, payload):
        clear = struct.pack("<H", len(payload)) + payload
        clear += bytes(-len(clear) % 8)
        return self.encrypt_blocks(clear)

    def decrypt_packet(self, packet, strict=False):
        """The payload of a packet; strict also demands zero padding and no spare block."""
        if not packet or len(packet) % 8:
            raise WireError(f"packet of {len(packet)} bytes is not a non-empty multiple of 8")
        clear = self.decrypt_blocks(packet)
        (length,) = struct.unpack_from("<H", clear)
        if length > len(clear) - 2:
            raise WireError(f"packet declares {length} bytes, holds at most {len(clear) - 2}")
        if strict:
            if len(clear) != packet_size(length):
                raise WireError(f"packet of {len(clear)} bytes for {length} payload bytes")
            if any(clear[2 + length:]):
                raise WireError("packet padding is not zero")
        return clear[2:2 + length]


def packet_size(payload_length):
    return (payload_length + 2 + 7) // 8 * 8


# datagram -----------------------------------------------------------------------------------

class Datagram:
    """One account datagram, either direction."""

    __slots__ = ("payload", "sequence", "kind", "need_reply", "user_id", "lead", "trailer")

    def __init__(self, payload=b"", sequence=0, kind=KIND_REQUEST, need_reply=0, user_id=0,
                 lead=0, trailer=TRAILER):
        self.payload = bytes(payload)
        self.sequence = sequence
        self.kind = kind
        self.need_reply = need_reply
        self.user_id = user_id
        self.lead = lead
        self.trailer = trailer

    def body(self):
        return (struct.pack("<BH", self.lead, len(self.payload)) + self.payload
                + struct.pack("<HBBq", self.sequence, self.kind, self.need_reply, self.user_id))

    def message_type(self):
        return struct.unpack_from("<H", self.payload)[0] if len(self.payload) >= 2 else None

    def __repr__(self):
        return (f"Datagram(seq={self.sequence}, kind={self.kind}, need_reply={self.need_reply}, "
                f"user={self.user_id}, payload={self.payload.hex()})")


def parse_body(body):
    if len(body) < BODY_OVERHEAD:
        raise WireError(f"body of {len(body)} bytes is under its {BODY_OVERHEAD} fixed bytes")
    if len(body) > MAX_BODY:
        raise WireError(f"body of {len(body)} bytes is over {MAX_BODY}")
    lead, length = struct.unpack_from("<BH", body)
    if BODY_OVERHEAD + length != len(body):
        raise WireError(f"body of {len(body)} bytes declares a payload of {length} bytes")
    payload = body[3:3 + length]
    sequence, kind, need_reply, user_id = struct.unpack_from("<HBBq", body, 3 + length)
    return Datagram(payload, sequence, kind, need_reply, user_id, lead)


class DatagramCodec:
    def __init__(self, key=GATEWAY_KEY):
        self.cipher = PacketCipher(key)

    def encode(self, datagram):
        packet = self.cipher.encrypt_packet(datagram.body())
        return (struct.pack("<H", len(packet) + 4) + packet
                + struct.pack("<I", datagram.trailer & 0xFFFFFFFF))

    def decode(self, data, strict=True):
        """Strict: the outer length covers exactly the rest, the packet is padded with zeros."""
        if len(data) < 2:
            raise WireError(f"datagram of {len(data)} bytes has no length")
        (outer,) = struct.unpack_from("<H", data)
        if outer > len(data) - 2:
            raise WireError(f"outer length {outer} exceeds the {len(data) - 2} bytes that follow")
        if strict and outer != len(data) - 2:
            raise WireError(f"outer length {outer} but {len(data) - 2} bytes follow")
        if outer < 4:
            raise WireError(f"outer length {outer} leaves no room for the trailer")
        record = data[2:2 + outer]
        packet, (trailer,) = record[:-4], struct.unpack("<I", record[-4:])
        datagram = parse_body(self.cipher.decrypt_packet(packet, strict=strict))
        datagram.trailer = trailer
        return datagram


# account messages ---------------------------------------------------------------------------

class Int:
    def __init__(self, code):
        self.code = code
        self.size = struct.calcsize("<" + code)
        bits = self.size * 8
        # unsigned fields also take negative values (-1 sets all bits); signed ones only theirs
        self.low = -(1 << (bits - 1))
        self.high = (1 << (bits - 1)) - 1 if code.islower() else (1 << bits) - 1

    def default(self):
        return 0

    def write(self, out, value, values):
        if isinstance(value, bool) or not isinstance(value, int):
            raise WireError(f"{value!r} is not an integer")
        if not self.low <= value <= self.high:
            raise WireError(f"{value} does not fit {self.size} bytes")
        # two's complement: a negative value takes the bytes of its unsigned twin
        out += struct.pack("<" + self.code.upper(), value & ((1 << self.size * 8) - 1))

    def read(self, reader, values):
        return reader.take_struct("<" + self.code, self.size)


U8, U16, U32, I32, I64 = Int("B"), Int("H"), Int("I"), Int("i"), Int("q")


class Text:
    """uint16 length and that many GB18030 bytes; at most `limit` bytes."""

    def __init__(self, limit):
        self.limit = limit

    def default(self):
        return ""

    def write(self, out, value, values):
        if not isinstance(value, str):
            raise WireError(f"{value!r} is not a text")
        data = value.encode("gb18030")
        if len(data) > self.limit:
            raise WireError(f"text of {len(data)} bytes is over its limit of {self.limit}")
        out += struct.pack("<H", len(data)) + data

    def read(self, reader, values):
        length = reader.take_struct("<H", 2)
        if length > self.limit:
            raise WireError(f"text of {length} bytes is over its limit of {self.limit}")
        return reader.take(length).decode("gb18030", errors="backslashreplace")


class Address:
    """An IPv4 address: four bytes, the octets in order; a dotted text in JSON."""

    def default(self):
        return "0.0.0.0"

    def write(self, out, value, values):
        try:
            data = bytes(int(part) for part in value.split("."))
        except (AttributeError, ValueError) as error:
            raise WireError(f"{value!r}: {error}") from None
        if len(data) != 4:
            raise WireError(f"{value!r} is not an IPv4 address")
        out += data

    def read(self, reader, values):
        return ".".join(str(b) for b in reader.take(4))


class List:
    """A count field followed by that many records."""

    def __init__(self, count, fields):
        self.count = count
        self.fields = fields

    def default(self):
        return []

    def write(self, out, value, values):
        if not isinstance(value, list):
            raise WireError(f"{value!r} is not a list")
        self.count.write(out, len(value), values)
        for item in value:
            write_fields(out, self.fields, item)

    def read(self, reader, values):
        count = self.count.read(reader, values)
        return [read_fields(reader, self.fields) for _ in range(count)]


class Repeat:
    """A field repeated a fixed number of times."""

    def __init__(self, times, field):
        self.times = times
        self.field = field

    def default(self):
        return [self.field.default()] * self.times

    def write(self, out, value, values):
        if not isinstance(value, list) or len(value) != self.times:
            raise WireError(f"{value!r} is not a list of {self.times}")
        for item in value:
            self.field.write(out, item, values)

    def read(self, reader, values):
        return [self.field.read(reader, values) for _ in range(self.times)]


class When:
    """Fields present only when an earlier field satisfies a condition."""

    def __init__(self, condition, fields):
        self.condition = condition
        self.fields = fields


class Reader:
    def __init__(self, data):
        self.data = data
        self.position = 0

    def take(self, size):
        if self.position + size > len(self.data):
            raise WireError(f"message ends at byte {len(self.data)}, "
                            f"{size} more needed at {self.position}")
        chunk = self.data[self.position:self.position + size]
        self.position += size
        return chunk

    def take_struct(self, code, size):
        return struct.unpack(code, self.take(size))[0]


def write_fields(out, fields, values):
    if not isinstance(values, dict):
        raise WireError(f"{values!r} is not a record")
    known = set()
    for name, field in fields:
        if isinstance(field, When):
            known.update(n for n, _ in field.fields)
            if field.condition(values):
                write_fields(out, field.fields, {k: v for k, v in values.items()
                                                 if k in {n for n, _ in field.fields}})
            continue
        known.add(name)
        try:
            field.write(out, values.get(name, field.default()), values)
        except WireError as error:
            raise WireError(f"{name}: {error}") from None
    unknown = set(values) - known
    if unknown:
        raise WireError(f"unknown fields {sorted(unknown)}")


def read_fields(reader, fields):
    values = {}
    for name, field in fields:
        if isinstance(field, When):
            if field.condition(values):
                values.update(read_fields(reader, field.fields))
            continue
        try:
            values[name] = field.read(reader, values)
        except WireError as error:
            raise WireError(f"{name}: {error}") from None
    return values


LOGIN_FIELDS = [
    ("user_name", Text(50)),
    ("format", U8),
    ("password_digest", Text(80)),
    ("device", Text(80)),
    ("version", Text(20)),
    ("", When(lambda v: v.get("format", 0) > 20, [
        ("reserved", Text(50)),
        ("channel", Text(20)),
        ("anonymous", U8)])),
    ("", When(lambda v: v.get("format", 0) > 21, [("value", I32)])),
    ("devices", Repeat(5, Text(80))),
]
STATUS_FIELDS = [("user_id", I64), ("status", U8), ("flag", U8), ("ticket", U32)]
STORE_ROOM_FIELDS = [("ticket", U32), ("user_id", I64), ("kind", U8), ("room_id", U32),
                     ("room_name", Text(40))]

# message type -> (name, fields); 401 and 901 have one layout in both directions
MESSAGES = {
    102: ("login", LOGIN_FIELDS),
    103: ("login_result", [("result", U8), ("user_id", I64), ("ticket", U32),
                           ("reason", Text(255)), ("new_user", U8)]),
    500: ("heartbeat", [("user_id", I64), ("ticket", U32)]),
    501: ("heartbeat_reply", []),
    605: ("get_user_info", [("user_id", I64), ("ticket", U32)]),
    606: ("user_info", [("user_id", I64), ("name", Text(20)), ("photo", U16), ("sex", U8),
                        ("online_time", U32), ("birth_year", U16), ("birth_month", U8),
                        ("birth_day", U8), ("country", U8), ("province", Text(20)),
                        ("city", Text(20)), ("introduction", Text(400)), ("mood", Text(400)),
                        ("blood_type", Text(20))]),
    903: ("change_self_info", [("user_id", I64), ("ticket", U32),
                               ("items", List(U8, [("option", U8), ("value", Text(200))])),
                               ("final", U8)]),
    902: ("change_self_info_result", [("user_id", I64), ("result", U8), ("option", U8)]),
    801: ("download_hall_room", [("ticket", U32), ("user_id", I64)]),
    802: ("hall_room_list", [("result", U8),
                             ("rooms", List(U8, [("name", Text(40)), ("id", U32)]))]),
    603: ("get_user_value_info", [("zero", U8), ("user_id", I64), ("ticket", U32)]),
    604: ("user_value_info", [("user_id", I64), ("value_sum", U32),
                             ("items", List(U16, [("service_type", U8), ("level", U8),
                                                  ("grow", U32)]))]),
    901: ("store_room", STORE_ROOM_FIELDS),
    401: ("change_status", STATUS_FIELDS),
    1: ("redirect", [("reserved", I64), ("reserved_byte", U8), ("address", Address()),
                     ("port", U16)]),
}


def encode_message(message_type, fields=None):
    if message_type not in MESSAGES:
        raise WireError(f"no message of type {message_type}")
    out = bytearray(struct.pack("<H", message_type))
    write_fields(out, MESSAGES[message_type][1], fields or {})
    return bytes(out)


def decode_message(payload):
    """(type, name, fields); the whole payload must be the message, nothing more or less."""
    if len(payload) < 2:
        raise WireError(f"payload of {len(payload)} bytes has no type")
    (message_type,) = struct.unpack_from("<H", payload)
    if message_type not in MESSAGES:
        raise WireError(f"no message of type {message_type}")
    name, fields = MESSAGES[message_type]
    reader = Reader(payload)
    reader.position = 2
    values = read_fields(reader, fields)
    if reader.position != len(payload):
        raise WireError(f"{len(payload) - reader.position} bytes after the message")
    return message_type, name, values
