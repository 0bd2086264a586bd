"""Chat-room message bodies: one table of record layouts, one encoder and one decoder over it.

A body is a little-endian uint16 type followed by the record's fields. Two field encodings
exist and are never mixed in one message:
  - the field serializer: integers, texts as uint16 length + bytes (a text of size N holds
    at most N - 1 bytes), counted arrays, byte runs whose length sits in an earlier field;
  - the Dp encoding (types 5586 to 5591): texts and arrays carry uint32 byte counts, and
    5586 to 5589 end with an extension block of tagged values.

Values cross the control channel as JSON: integers as numbers, texts as strings (GB18030 on
the wire; a text that does not decode comes back as {"hex": ...}, and {"hex": ...} is accepted
wherever a text or byte run is written), byte runs of key material as hex strings, arrays as
lists of objects. Fields left out encode as 0 or empty. Every count and every length field is
filled from its list or text unless given explicitly, so a test can make it lie.

The decoder is lenient: it reads as far as the body goes and marks what it could not read
("short"), texts longer than their field ("oversize") and lists whose count does not fit.
"""
import struct


class EncodeError(ValueError):
    """A value does not fit the layout (only raised when the encoder checks sizes)."""


class ShortBody(Exception):
    pass


# --- values ----------------------------------------------------------------------------------
def to_bytes(value):
    if value is None:
        return b""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    if isinstance(value, dict) and "hex" in value:
        return bytes.fromhex(value["hex"])
    if isinstance(value, str):
        return value.encode("gb18030")
    raise EncodeError(f"not a text: {value!r}")


def from_bytes(raw):
    try:
        return raw.decode("gb18030")
    except UnicodeDecodeError:
        return {"hex": raw.hex()}


def hex_bytes(value):
    if value is None:
        return b""
    if isinstance(value, str):
        return bytes.fromhex(value)
    return to_bytes(value)


# --- cursor ----------------------------------------------------------------------------------
class Writer:
    def __init__(self, check=True):
        self.data = bytearray()
        self.check = check

    def put(self, fmt, value):
        try:
            self.data += struct.pack("<" + fmt, value)
        except struct.error as error:
            raise EncodeError(f"{value!r} does not fit {fmt}: {error}") from None

    def raw(self, data):
        self.data += data


class Reader:
    def __init__(self, data, position=0):
        self.data = bytes(data)
        self.position = position

    def remaining(self):
        return len(self.data) - self.position

    def get(self, fmt):
        size = struct.calcsize("<" + fmt)
        if self.remaining() < size:
            raise ShortBody()
        value = struct.unpack_from("<" + fmt, self.data, self.position)[0]
        self.position += size
        return value

    def take(self, count):
        if count < 0 or self.remaining() < count:
            raise ShortBody()
        value = self.data[self.position:self.position + count]
        self.position += count
        return value


def note(record, key, name):
    record.setdefault(key, []).append(name)


# --- field kinds -----------------------------------------------------------------------------
class Int:
    def __init__(self, name, fmt):
        self.name, self.fmt = name, fmt

    def names(self):
        return [self.name]

    def encode(self, writer, record):
        writer.put(self.fmt, int(record.get(self.name) or 0))

    def decode(self, reader, record):
        record[self.name] = reader.get(self.fmt)


def u8(name): return Int(name, "B")
def u16(name): return Int(name, "H")
def u32(name): return Int(name, "I")
def i16(name): return Int(name, "h")
def i32(name): return Int(name, "i")
def i64(name): return Int(name, "q")


class Count(Int):
    """A count or length field: from the list or bytes it announces unless given."""

    def __init__(self, name, fmt, of, measure=None):
        super().__init__(name, fmt)
        self.of = of
        self.measure = measure or (lambda value: len(value or []))

    def encode(self, writer, record):
        value = record.get(self.name)
        if value is None:
            value = self.measure(record.get(self.of))
        writer.put(self.fmt, int(value))


class Text:
    """uint16 length and bytes; size is the in-memory field (at most size - 1 bytes)."""

    def __init__(self, name, size):
        self.name, self.size = name, size

    def names(self):
        return [self.name]

    def field_size(self, record):
        return self.size(record) if callable(self.size) else self.size

    def encode(self, writer, record):
        data = to_bytes(record.get(self.name))
        if writer.check and len(data) >= self.field_size(record):
            raise EncodeError(f"{self.name}: {len(data)} bytes do not fit a text of size "
                              f"{self.field_size(record)}")
        writer.put("H", len(data))
        writer.raw(data)

    def decode(self, reader, record):
        length = reader.get("H")
        record[self.name] = from_bytes(reader.take(length))
        if length >= self.field_size(record):
            note(record, "oversize", self.name)


class Run:
    """Bytes whose count sits in an earlier field (or is the rest of a computed length)."""

    def __init__(self, name, length_field, limit, text=True, terminated=False):
        self.name, self.length_field, self.limit = name, length_field, limit
        self.text, self.terminated = text, terminated

    def names(self):
        return [self.name]

    def value_bytes(self, record):
        value = record.get(self.name)
        if self.text:
            data = to_bytes(value)
            if self.terminated and not isinstance(value, dict):
                data += b"\0"
            return data
        return hex_bytes(value)

    def encode(self, writer, record):
        data = self.value_bytes(record)
        if writer.check and len(data) > self.limit:
            raise EncodeError(f"{self.name}: {len(data)} bytes above {self.limit}")
        writer.raw(data)

    def decode(self, reader, record):
        data = reader.take(record[self.length_field])
        if self.text:
            record[self.name] = from_bytes(data.rstrip(b"\0") if self.terminated else data)
        else:
            record[self.name] = data.hex()
        if len(data) > self.limit:
            note(record, "oversize", self.name)


def run_length(run):
    return lambda value, run=run: len(run.value_bytes({run.name: value}))


def counted_run(length_name, fmt, run):
    """A length field followed by its byte run."""
    return [Count(length_name, fmt, run.name, run_length(run)), run]


class Fixed:
    """A fixed number of integers."""

    def __init__(self, name, fmt, count):
        self.name, self.fmt, self.count = name, fmt, count

    def names(self):
        return [self.name]

    def encode(self, writer, record):
        values = list(record.get(self.name) or [])
        values += [0] * (self.count - len(values))
        for value in values[:self.count]:
            writer.put(self.fmt, int(value))

    def decode(self, reader, record):
        record[self.name] = [reader.get(self.fmt) for _ in range(self.count)]


class List:
    """Elements of a sub-layout; the count is read from an earlier Count field."""

    def __init__(self, name, count_field, fields):
        self.name, self.count_field, self.fields = name, count_field, fields

    def names(self):
        return [f"{self.name}[{' '.join(names_of(self.fields))}]"]

    def encode(self, writer, record):
        for element in record.get(self.name) or []:
            encode_fields(writer, self.fields, element)

    def decode(self, reader, record):
        count = record[self.count_field]
        elements = []
        start = reader.position
        try:
            for _ in range(max(0, count)):
                element = {}
                elements.append(element)
                decode_fields(reader, self.fields, element, strict=True)
        except ShortBody:
            reader.position = start
            record[self.name] = []
            note(record, "unfit", self.name)
            raise
        record[self.name] = elements


class When:
    """Fields present only when an earlier flag is not 0."""

    def __init__(self, flag, fields):
        self.flag, self.fields = flag, fields

    def names(self):
        return names_of(self.fields)

    def encode(self, writer, record):
        if record.get(self.flag):
            encode_fields(writer, self.fields, record)

    def decode(self, reader, record):
        if record.get(self.flag):
            decode_fields(reader, self.fields, record, strict=True)


class EndIf:
    """The record ends here when an earlier field has this value."""

    def __init__(self, name, value):
        self.name, self.value = name, value

    def names(self):
        return []

    def ends(self, record):
        return (record.get(self.name) or 0) == self.value


class ChatInner:
    """uint16 inner length L, then mood, control and content (L - 21 - m - c bytes), inner
    sender, inner target and chat kind. L, m and c follow the texts unless given."""

    LIMIT = 1025

    def names(self):
        return ["inner_length", "mood_length", "mood", "control_length", "control", "content",
                "inner_sender_id", "inner_target_id", "chat_kind"]

    def encode(self, writer, record):
        mood = to_bytes(record.get("mood"))
        control = to_bytes(record.get("control"))
        content = to_bytes(record.get("content"))
        if writer.check and max(len(mood), len(control), len(content)) > self.LIMIT:
            raise EncodeError(f"a chat text above {self.LIMIT} bytes")
        inner = record.get("inner_length")
        if inner is None:
            inner = 21 + len(mood) + len(control) + len(content)
        writer.put("H", inner)
        writer.put("H", record.get("mood_length", len(mood)))
        writer.raw(mood)
        writer.put("H", record.get("control_length", len(control)))
        writer.raw(control)
        writer.raw(content)
        writer.put("q", int(record.get("inner_sender_id") or 0))
        writer.put("q", int(record.get("inner_target_id") or 0))
        writer.put("B", int(record.get("chat_kind") or 0))

    def decode(self, reader, record):
        record["inner_length"] = reader.get("H")
        record["mood_length"] = reader.get("H")
        record["mood"] = from_bytes(reader.take(record["mood_length"]))
        record["control_length"] = reader.get("H")
        record["control"] = from_bytes(reader.take(record["control_length"]))
        content = record["inner_length"] - 21 - record["mood_length"] - record["control_length"]
        if content < 0 or content > self.LIMIT:
            note(record, "unfit", "content")
            content = 0
        record["content"] = from_bytes(reader.take(content))
        record["inner_sender_id"] = reader.get("q")
        record["inner_target_id"] = reader.get("q")
        record["chat_kind"] = reader.get("B")


class GeneralInner:
    """uint16 inner length L = 18 + data, inner sender, inner target, general type, data."""

    def names(self):
        return ["inner_length", "inner_sender_id", "inner_target_id", "general_type", "data"]

    def encode(self, writer, record):
        data = hex_bytes(record.get("data"))
        writer.put("H", record.get("inner_length", 18 + len(data)))
        writer.put("q", int(record.get("inner_sender_id") or 0))
        writer.put("q", int(record.get("inner_target_id") or 0))
        writer.put("H", int(record.get("general_type") or 0))
        writer.raw(data)

    def decode(self, reader, record):
        record["inner_length"] = reader.get("H")
        record["inner_sender_id"] = reader.get("q")
        record["inner_target_id"] = reader.get("q")
        record["general_type"] = reader.get("H")
        length = record["inner_length"] - 18
        if length < 0 or length > 1025:
            note(record, "unfit", "data")
            length = 0
        record["data"] = reader.take(length).hex()


# --- Dp encoding -----------------------------------------------------------------------------
class DpString:
    """uint32 byte count and bytes; the receiver keeps the first `limit`."""

    def __init__(self, name, limit):
        self.name, self.limit = name, limit

    def names(self):
        return [self.name]

    def encode(self, writer, record):
        data = to_bytes(record.get(self.name))
        if writer.check and len(data) > self.limit:
            raise EncodeError(f"{self.name}: {len(data)} bytes above {self.limit}")
        writer.put("I", len(data))
        writer.raw(data)

    def decode(self, reader, record):
        data = reader.take(reader.get("I"))
        record[self.name] = from_bytes(data)
        if len(data) > self.limit:
            note(record, "oversize", self.name)


PROFESSION = struct.Struct("<BBxxi")


class DpArray:
    """uint32 byte count and elements: bytes (kinds table) or 8-byte profession entries."""

    def __init__(self, name, professions=False):
        self.name, self.professions = name, professions

    def names(self):
        return [f"{self.name}[type level growth]" if self.professions else self.name]

    def payload(self, value):
        if self.professions:
            return b"".join(PROFESSION.pack(int(p.get("type") or 0), int(p.get("level") or 0),
                                            int(p.get("growth") or 0)) for p in value or [])
        return bytes(value or [])

    def encode(self, writer, record):
        data = self.payload(record.get(self.name))
        writer.put("I", len(data))
        writer.raw(data)

    def decode(self, reader, record):
        data = reader.take(reader.get("I"))
        if self.professions:
            record[self.name] = [dict(zip(("type", "level", "growth"), PROFESSION.unpack_from(data, i)))
                                 for i in range(0, len(data) - len(data) % 8, 8)]
        else:
            record[self.name] = list(data)


TAG_SIZES = {0: 1, 1: 2, 2: 4, 3: 8}


def skip_tagged(reader, end):
    """Skips tagged values up to end (kind 4: uint32 length and bytes; 5 to 7: nothing)."""
    while reader.position < end:
        kind = reader.get("B") & 7
        if kind in TAG_SIZES:
            reader.take(TAG_SIZES[kind])
        elif kind == 4:
            reader.take(reader.get("I"))


class Extension:
    """uint32 byte count B and B bytes of tagged values (hex in "extension", empty by default)."""

    def names(self):
        return ["extension"]

    def encode(self, writer, record):
        data = hex_bytes(record.get("extension"))
        writer.put("I", len(data))
        writer.raw(data)

    def decode(self, reader, record):
        count = reader.get("I")
        start = reader.position
        skip_tagged(Reader(reader.data[:start + count], start), start + count)
        record["extension"] = reader.take(count).hex()


def value_of_kind(writer, kind, value):
    kind &= 7
    if kind in TAG_SIZES:
        writer.put({0: "B", 1: "H", 2: "I", 3: "Q"}[kind], int(value or 0))
    elif kind == 4:
        data = hex_bytes(value)
        writer.put("I", len(data))
        writer.raw(data)


def read_kind(reader, kind):
    kind &= 7
    if kind in TAG_SIZES:
        return reader.get({0: "B", 1: "H", 2: "I", 3: "Q"}[kind])
    if kind == 4:
        return reader.take(reader.get("I")).hex()
    return None


USER_DATA = [i64("user_id"), DpString("nickname", 20), u16("photo"), i32("user_state"),
             u8("voice_state"), u8("power")]


class UserRecords:
    """5591's users: each a uint32 record length R, the fixed part, one value per kinds entry,
    then "padding" (hex) if given; R follows the record unless "record_length" is given."""

    def names(self):
        return [f"users[{' '.join(names_of(USER_DATA))} extras padding record_length]"]

    def encode(self, writer, record):
        kinds = record.get("kinds") or []
        for user in record.get("users") or []:
            inner = Writer(writer.check)
            encode_fields(inner, USER_DATA, user)
            extras = list(user.get("extras") or [])
            extras += [0] * (len(kinds) - len(extras))
            for kind, value in zip(kinds, extras):
                value_of_kind(inner, kind, value)
            inner.raw(hex_bytes(user.get("padding")))
            writer.put("I", user.get("record_length", len(inner.data)))
            writer.raw(bytes(inner.data))

    def decode(self, reader, record):
        users = []
        record["users"] = users
        for _ in range(record["count"]):
            length = reader.get("I")
            start = reader.position
            user = {}
            decode_fields(reader, USER_DATA, user, strict=True)
            user["extras"] = [read_kind(reader, kind) for kind in record["kinds"]]
            if reader.position != start + length:
                note(record, "unfit", "users")
                return
            users.append(user)


EXTRA_FIELDS = [  # field number, name, value layout; tags are number * 8 + the value's kind
    (1, "peer_level", 0), (2, "vip_level", 0), (3, "seller", 0), (4, "value4", 0),
    (5, "value5", 0), (6, "applaud", 2), (7, "baby", 2), (8, "master", 2), (9, "wealth_god", 2),
    (10, "professions", 4)]
EXTRA_BY_NUMBER = {number: (name, kind) for number, name, kind in EXTRA_FIELDS}
PROFESSIONS = DpArray("professions", professions=True)


class ExtraRecords:
    """5590's records: uint32 R, int64 user id, one tagged value per field given, then
    "tags" (hex, raw tagged values) if given."""

    def names(self):
        fields = " ".join(PROFESSIONS.names()[0] if name == "professions" else name
                          for _, name, _ in EXTRA_FIELDS)
        return [f"records[user_id {fields} tags record_length]"]

    def encode(self, writer, record):
        for entry in record.get("records") or []:
            inner = Writer(writer.check)
            inner.put("q", int(entry.get("user_id") or 0))
            for number, name, kind in EXTRA_FIELDS:
                if name not in entry:
                    continue
                inner.put("B", number * 8 + kind)
                if name == "professions":
                    PROFESSIONS.encode(inner, entry)
                else:
                    value_of_kind(inner, kind, entry[name])
            inner.raw(hex_bytes(entry.get("tags")))
            writer.put("I", entry.get("record_length", len(inner.data)))
            writer.raw(bytes(inner.data))

    def decode(self, reader, record):
        entries = []
        record["records"] = entries
        for _ in range(min(record["count"], 100)):
            length = reader.get("I")
            end = reader.position + length
            entry = {"user_id": reader.get("q")}
            while reader.position < end:
                tag = reader.get("B")
                name, kind = EXTRA_BY_NUMBER.get(tag >> 3, (None, tag))
                if name == "professions":
                    PROFESSIONS.decode(reader, entry)
                elif name is not None:
                    entry[name] = read_kind(reader, 2 if kind == 2 else 0)
                else:
                    read_kind(reader, kind)
            entries.append(entry)


# --- walking a layout ------------------------------------------------------------------------
def names_of(fields):
    return [name for field in fields for name in field.names()]


def encode_fields(writer, fields, record):
    for field in fields:
        if isinstance(field, EndIf):
            if field.ends(record):
                return
            continue
        field.encode(writer, record)


def decode_fields(reader, fields, record, strict=False):
    """Reads fields in order; a field past the end stops the walk (ShortBody when strict)."""
    for field in fields:
        if isinstance(field, EndIf):
            if field.ends(record):
                return True
            continue
        try:
            field.decode(reader, record)
        except ShortBody:
            if strict:
                raise
            return False
    return True


# --- the catalogue ---------------------------------------------------------------------------
class Message:
    def __init__(self, code, name, direction, fields, dp=False):
        self.code, self.name, self.direction, self.fields, self.dp = code, name, direction, fields, dp

    def field_names(self):
        """Field names as the encoder takes them: list[element fields], sub{fields}."""
        return names_of(self.fields)


AUDIO_FORMAT = [u8("codec"), i32("sample_rate"), u16("kbps"), u8("channels"), u8("bits"),
                i32("channel_id")]
VIDEO_FORMAT = [u8("codec"), u8("fps"), u16("width"), u16("height"), u16("bit_count"),
                i32("channel_id")]


class Nested:
    """A sub-record stored under its own key (the speaker's audio and video formats)."""

    def __init__(self, name, fields):
        self.name, self.fields = name, fields

    def names(self):
        return [f"{self.name}{{{' '.join(names_of(self.fields))}}}"]

    def encode(self, writer, record):
        encode_fields(writer, self.fields, record.get(self.name) or {})

    def decode(self, reader, record):
        record[self.name] = {}
        decode_fields(reader, self.fields, record[self.name], strict=True)


MIC_RECORD = [
    u8("kind"), u8("index"), EndIf("kind", 2), u8("has_video"),
    u8("audio_codec"), i32("sample_rate"), u16("kbps"), u8("channels"), u8("bits"),
    When("has_video", [u8("video_codec"), u8("fps"), i32("video_value"), u8("video_byte")]),
    u16("state"), u16("time_length"), i64("manager_id"), i32("speak_time")]

SPEAKER_RECORD = [
    i64("destination_id"), u8("mic_index"), i64("speaker_id"), EndIf("speaker_id", 0),
    u8("has_audio"), When("has_audio", [Nested("audio", AUDIO_FORMAT)]),
    u8("has_video"), When("has_video", [Nested("video", VIDEO_FORMAT)])]

USER_INFO_TAIL = [i32("attribute_b"), Text("text_a", 61), Text("text_b", 41), Text("text_c", 101),
                  u8("reserved3"), Fixed("reserved_values", "i", 5), u8("reserved4"),
                  Text("text_d", 16)]


def login_property_size(element):
    return int(element.get("size") or 0) + 1


def counted(count_name, fmt, list_name, fields):
    return [Count(count_name, fmt, list_name), List(list_name, count_name, fields)]


BROADCAST_TEXT = Run("text", "length", 513, terminated=True)
KEY_MATERIAL = Run("material", "length", 0xFFFF, text=False)
ENCRYPTED = Run("data", "length", 6144, text=False)
GENERAL_DATA = Run("data", "length", 256, text=False)
LOUDSPEAKER_RUN = Run("run", "run_length", 256, text=False)

_TABLE = [
    # room entry
    Message(5335, "STRU_KQ_COM_GAS_APPLY_VISITOR_ID_RQ", "c2s", [Text("version", 11)]),
    Message(5336, "STRU_CRS_CL_VISITOR_ID_RS", "s2c",
            [i64("visitor_id"), Text("nickname", 21), u16("photo")]),
    Message(5372, "STRU_KQ_CL_CRS_LOGIN_HALL_RQ_2007", "c2s", [
        Text("client_version", 11), u32("room_id"), i64("user_id"), Text("user_name", 21),
        u16("photo"), Text("room_password", 129), u8("product"), i32("client_flag"),
        Text("digest", 33), u8("reserved"),
        *counted("property_count", "B", "properties",
                 [u32("key"), u32("size"), Text("text", login_property_size)])]),
    Message(5516, "STRU_CRS_CL_LOGIN_HALL_RS", "s2c", [
        u32("token"), u8("result"), i32("reserved1"), i32("reserved2"), Text("reason", 257),
        Text("reserved_text1", 64), u16("reserved3"), Text("topic", 513),
        Text("salutatory", 513), Text("room_password", 129), Text("reserved_text2", 21),
        i32("room_state"), u8("reserved4"), Text("reserved_text3", 257), i64("room_property")]),
    Message(5603, "STRU_CL_CRS_ROOM_HEARTBEAT_ID", "c2s", [i64("user_id"), u32("room_id")]),
    Message(5507, "STRU_CL_CRS_KEY_EXCHANGE_RQ", "c2s", [
        u32("step"), i64("user_id"), u32("word_count"), *counted_run("length", "I", KEY_MATERIAL)]),
    Message(5508, "STRU_CRS_CL_KEY_EXCHANGE_RS", "s2c", [
        u32("step"), i64("user_id"), u8("reserved1"), u32("word_count"),
        *counted_run("length", "I", KEY_MATERIAL)]),
    Message(5509, "STRU_CRS_CL_ENCRYPTED_DATA", "s2c", counted_run("length", "I", ENCRYPTED)),

    # users
    Message(5591, "STRU_CRS_CL_USER_LIST_EX", "s2c", [
        u8("last"), Count("count", "I", "users"), DpArray("kinds"), UserRecords()], dp=True),
    Message(5590, "STRU_CRS_CL_USER_EXTRA_LIST", "s2c", [
        u8("last"), Count("count", "I", "records"), ExtraRecords()], dp=True),
    Message(5519, "STRU_CRS_CL_USER_ENTER_ID", "s2c", [
        u32("reserved1"), i64("user_id"), Text("nickname", 21), u16("photo"), u8("attribute_a"),
        i32("user_state"), u8("reserved2"), *USER_INFO_TAIL]),
    Message(5520, "STRU_CRS_CL_USER_LIST", "s2c", [
        u32("reserved1"), *counted("count", "H", "users", [
            i64("user_id"), Text("nickname", 21), u16("photo"), u8("attribute_a"),
            i32("user_state"), u8("extra"), u8("reserved2"), *USER_INFO_TAIL])]),
    Message(5382, "STRU_CRS_CL_USER_LEAVE_ID", "s2c", [
        u32("reserved1"), i64("user_id"), u8("leave_type"), Text("reason", 501)]),
    Message(5554, "STRU_KQ_CL_CRS_CHG_USER_INFO_ID", "both", [
        i64("user_id"), *counted("count", "B", "entries", [u8("info_type"), Text("value", 201)])]),
    Message(5363, "STRU_CL_CRS_CHATROOM_USER_STATE_CHG_ID", "both",
            [i64("user_id"), u8("state_kind"), u8("value")]),
    Message(5551, "STRU_CL_CRS_OPERATION_ON_USER_RQ", "c2s", [
        i64("operator_id"), u8("operation"), i64("user_id"), i32("parameter"), Text("reason", 257)]),
    Message(5362, "STRU_CRS_CL_OPERATION_ON_USER_RS", "s2c", [
        u8("result"), i64("operator_id"), u8("operation"), i64("user_id"), Text("text", 257)]),
    Message(5370, "STRU_CRS_CL_OPERATION_ON_USER_ID", "s2c", [
        i64("operator_id"), i64("user_id"), u8("operation"), Text("description", 257)]),
    Message(5384, "STRU_KQ_CL_CRS_GENERAL_PACK_350", "both", [
        u32("room_id"), i64("target_id"), GeneralInner(), i64("last_sender_id")]),
    Message(5385, "STRU_KQ_CL_CRS_BLACK_QUERY_RQ", "c2s", [i64("user_id")]),
    Message(5387, "STRU_KQ_CL_CRS_BLACKIP_LIST_RQ", "c2s", [i64("user_id")]),
    Message(5386, "STRU_CRS_CL_BLACK_QUERY_RS", "s2c", [
        i64("user_id"), *counted("count", "h", "entries", [i64("user_id"), i32("value_a"), i32("value_b")])]),
    Message(5388, "STRU_CRS_CL_BLACKIP_LIST_RS", "s2c", [
        i64("user_id"), *counted("count", "h", "entries",
                                 [i64("value"), i32("value_a"), i32("value_b"), i32("value_c")])]),
    Message(5540, "STRU_CRS_CL_USER_RANK_NOTIFY", "s2c", [
        u8("kind"), u8("known"), i64("user_id"), u32("level"), u32("value_a"), u32("value_b")]),
    Message(5533, "STRU_CRS_CL_USER_VALUE_ID", "s2c", [i64("user_id"), i32("value")]),
    Message(5424, "STRU_CRS_CL_PAIR_LISTS_ID", "s2c", [
        Text("title", 51), Count("count_a", "H", "pairs_a"), Count("count_b", "H", "pairs_b"),
        List("pairs_a", "count_a", [Text("name", 41), Text("text", 101)]),
        List("pairs_b", "count_b", [Text("name", 41), Text("text", 101)])]),

    # chat, broadcast, flowers, room properties
    Message(5383, "STRU_KQ_CL_CRS_DATA_ID_350", "both", [
        u32("room_id"), i64("target_id"), ChatInner(), i64("last_sender_id")]),
    Message(5360, "STRU_CL_CRS_CHATROOM_BROADCAST_RQ", "both", [
        i64("sender_id"), *counted_run("length", "H", BROADCAST_TEXT)]),
    Message(5408, "STRU_KQ_CL_CRS_FLOWERS_ID", "both", [
        u32("room_id"), i64("target_id"), i64("sender_id"), u8("reserved"), i32("flower_index")]),
    Message(5377, "STRU_CL_CRS_CHATROOM_PROPERTY_CHG_RQ", "c2s", [
        i64("operator_id"), Text("topic", 513), Text("salutatory", 513),
        Text("extra_password", 129), u8("locked")]),
    Message(5378, "STRU_CRS_CL_CHATROOM_PROPERTY_CHG_ID", "s2c", [
        i64("operator_id"), Text("topic", 513), Text("salutatory", 513),
        Text("extra_password", 129), u8("locked")]),
    Message(5379, "STRU_CRS_CL_CHATROOM_TOPIC_CHG_ID", "s2c", [
        i64("operator_id"), Text("topic", 513), Text("salutatory", 513)]),
    Message(5410, "STRU_KQ_CL_CRS_HALL_STAT_CHG_ID", "both", [
        i64("operator_id"), u32("room_id"), u16("property_type"), i32("value"),
        *counted_run("length", "H", GENERAL_DATA)]),

    # microphones, speakers, voice chat
    Message(5413, "STRU_CRS_CL_MIC_LIST", "s2c", counted("count", "H", "mics", MIC_RECORD)),
    Message(5415, "STRU_KQ_CL_CRS_SPEAKER_INFO_LIST_ID", "both",
            counted("count", "B", "speakers", SPEAKER_RECORD)),
    Message(5348, "STRU_CRS_CL_MIC_ORDER_LIST", "s2c",
            counted("count", "B", "users", [i64("user_id")])),
    Message(5349, "STRU_CRS_CL_GIVE_MIC_ID", "s2c", [i64("user_id"), i64("target_id")]),
    Message(5419, "STRU_CRS_CL_MICROPHONE_MANAGER_RS", "s2c", [
        i64("target_id"), u16("operation"), u8("result"), i64("user_id")]),
    Message(5354, "STRU_CRS_CL_MIC_TIME_CHG_ID", "s2c",
            [i64("user_id"), u8("minutes"), u8("mic_index")]),
    Message(5420, "STRU_KQ_CL_CRS_MIC_STATE_CONTROL_ID", "both", [
        i64("user_id"), u8("mic_index"), u16("control_type"), u16("state")]),
    Message(5541, "STRU_CRS_CL_AVS_CHANGE_ID", "s2c", [
        u32("change_type"),
        *counted("count", "H", "servers", [Text("name", 51), i32("address"), u16("port")])]),
    Message(5330, "STRU_CL_CRS_VOICE_CHAT_RQ", "both", [i64("requester_id"), i64("target_id")]),
    Message(5331, "STRU_CL_CRS_VOICE_CHAT_RS", "c2s", [i64("user_id"), i64("requester_id")]),
    Message(5332, "STRU_CRS_CL_VOICE_CHAT_RS", "s2c",
            [u8("answer"), i64("first_id"), i64("second_id")]),
    Message(5333, "STRU_CL_CRS_VOICE_CHAT_STOP_ID", "both", [i64("first_id"), i64("second_id")]),
    Message(5341, "STRU_CRS_CL_APPLY_MICROPHONE_RS", "s2c", [i64("user_id"), u16("result")]),
    Message(5374, "STRU_CRS_CL_USER_MIC_STATE_ID", "s2c", [i64("user_id"), u8("state")]),
    Message(5412, "STRU_CRS_CL_USER_STATE_RS", "s2c", [i64("user_id"), i32("state")]),
    Message(5414, "STRU_CRS_CL_MIC_RESULT_ID", "s2c", [u8("result"), i64("user_id")]),
    Message(5512, "STRU_CRS_CL_MIC_USER_ID", "s2c", [i64("first_id"), i64("second_id"), u8("value")]),
    Message(5340, "STRU_CL_CRS_CHATROOM_APPLY_MICROPHONE_RQ", "c2s", [i64("user_id")]),
    Message(5347, "STRU_CL_CRS_CHATROOM_STOP_SPEAK_ID", "c2s", [i64("user_id")]),
    Message(5353, "STRU_CL_CRS_CHATROOM_MANAGER_TIMELIMIT_CHG_RQ", "c2s",
            [i64("user_id"), u8("value_a"), u8("value_b")]),
    Message(5355, "STRU_CL_CRS_CHATROOM_MANAGER_INSERTINTO_MICROFPHONE_RQ", "c2s",
            [i64("user_id"), i64("target_id"), u8("mic_index")]),
    Message(5403, "STRU_KQ_CL_CRS_USER_STATE_CHG_ID_390", "c2s",
            [i64("user_id"), u16("value_a"), u8("value_b")]),
    Message(5411, "STRU_KQ_CL_CRS_USER_STATE_RQ", "c2s", [i64("user_id")]),
    Message(5418, "STRU_KQ_CL_CRS_MICROPHONE_MANAGER_RQ", "c2s",
            [i64("user_id"), u16("operation"), i64("target_id"), u8("value")]),
    Message(5421, "STRU_KQ_CL_CRS_USER_RECV_STATE_CHG_ID", "c2s",
            [i64("user_id"), u8("value_a"), u8("value_b"), u8("value_c")]),
    Message(5542, "STRU_KQ_CL_CRS_USER_AVS_CHANGE_ID", "c2s",
            [i64("user_id"), i32("value_a"), u16("value_b")]),

    # gifts, loudspeakers, fireworks, awards, balance
    Message(5586, "STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ_EX", "c2s", [
        i64("user_id"), i64("target_id"), i32("gift_id"), DpString("gift_name", 255),
        i32("count"), u8("option"), DpString("note", 40), Extension()], dp=True),
    Message(5523, "STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ", "c2s", [
        i64("user_id"), i64("target_id"), i32("gift_id"), Text("gift_name", 256), i32("count")]),
    Message(5524, "STRU_CRS_CL_GIFT_PROP_USE_RS", "s2c", [
        u8("result"), i64("user_id"), i64("target_id"), i32("gift_id"), Text("gift_name", 256),
        i32("count"), i32("reserved1")]),
    Message(5525, "STRU_CRS_CL_GIFT_PROP_USE_ID", "s2c", [
        i64("first_id"), i64("second_id"), i32("value"), Text("text", 256),
        Fixed("values", "i", 5), Text("name_a", 21), Text("name_b", 21)]),
    Message(5587, "STRU_CRS_CL_GIFT_NOTIFY_EX", "s2c", [
        i64("sender_id"), i64("target_id"), i32("gift_id"), DpString("gift_name", 255),
        i32("use_count"), i32("count_a"), i32("pack_mark"), i32("pack_begin"), i32("count_b"),
        DpString("text_a", 20), DpString("text_b", 20), u8("byte"), DpString("note", 40),
        Extension()], dp=True),
    Message(5588, "STRU_CRS_CL_FIREWORKS_EX", "s2c", [
        i64("user_id"), DpString("user_name", 20), i32("gift_id"), i32("use_count"),
        i64("points"), DpString("note", 40), Extension()], dp=True),
    Message(5589, "STRU_CRS_CL_GIFT_NOTIFY_NAMED", "s2c", [
        i64("sender_id"), DpString("sender_name", 20), i64("target_id"),
        DpString("target_name", 20), i32("gift_id"), DpString("gift_name", 255),
        i32("use_count"), i32("reserved1"), DpString("reserved_text", 30), i32("passed"),
        i32("reserved2"), i16("reserved3"), i32("reserved4"), i32("reserved5"),
        Fixed("sender_marks", "B", 5), Fixed("target_marks", "B", 5), DpString("note", 40),
        Extension()], dp=True),
    Message(5528, "STRU_CRS_CL_GIFT_NOTIFY_ID", "s2c", [
        i64("sender_id"), Text("sender_name", 24), i64("target_id"), Text("target_name", 24),
        i32("gift_id"), Text("gift_name", 256), i32("passed_a"), i32("reserved1"),
        Text("reserved_text", 32), i32("passed_b"), i32("reserved2"), u16("reserved3"),
        i32("reserved4"), i32("reserved5"), Fixed("sender_marks", "B", 5),
        Fixed("target_marks", "B", 5), i32("reserved6"), i32("reserved7")]),
    Message(5529, "STRU_CRS_CL_BALANCE_NOTIFY", "s2c", [
        i64("user_id"), i32("balance"), u8("reserved1"), i32("reserved2")]),
    Message(5530, "STRU_KQ_CRS_CL_LOUDSPEAKER_NOTIFY", "both", [
        i64("sender_id"), Text("sender_name", 21), i64("target_id"), Text("target_name", 21),
        Fixed("marks", "B", 6), ChatInner()]),
    Message(5451, "STRU_CRS_CL_LOUDSPEAKER_EX", "s2c", [
        i64("sender_id"), Text("sender_name", 21), i64("target_id"), Text("target_name", 21),
        Fixed("marks", "B", 6), *counted_run("run_length", "H", LOUDSPEAKER_RUN), ChatInner()]),
    Message(5536, "STRU_CRS_CL_FIREWORKS_ID", "s2c", [
        i64("user_id"), Text("user_name", 21), i32("gift_id"), i32("use_count"), i64("points")]),
    Message(5535, "STRU_CRS_CL_AWARD_BIG_SURPRISE_ID", "s2c", [
        u32("pack_mark"), i64("user_id"), Text("user_name", 21), i32("gift_id"),
        i32("reserved1"), *counted("count", "i", "entries", [
            i32("award_count"), i32("award_times"), i32("points"), i32("reserved")])]),
    Message(5537, "STRU_CRS_CL_AWARD_PROP_INFO_ID", "s2c", [
        u32("pack_mark"), i64("user_id"), Text("user_name", 21), i32("gift_id"),
        i32("max_times"), *counted("count", "i", "entries", [i32("multiple"), i32("times")])]),
    Message(5531, "STRU_CRS_CL_VALUE_ADDED_STATE_ID", "s2c", [u8("value")]),
]

MESSAGES = {message.code: message for message in _TABLE}
ENVELOPE = 5326
SENT_BY_SERVER = sorted(code for code, m in MESSAGES.items() if m.direction != "c2s")
SENT_BY_CLIENT = sorted(code for code, m in MESSAGES.items() if m.direction != "s2c")


def encode(code, fields=None, check=True):
    """The body of one message: uint16 type and the record's fields."""
    message = MESSAGES.get(code)
    if message is None:
        raise EncodeError(f"no message type {code}")
    writer = Writer(check)
    writer.put("H", code)
    encode_fields(writer, message.fields, dict(fields or {}))
    return bytes(writer.data)


def decode(body):
    """{"type", "name", "fields"}; "short" when the body ended early, "unknown" for types
    outside the table."""
    reader = Reader(body)
    if reader.remaining() < 2:
        return {"type": None, "name": None, "fields": {}, "short": True}
    code = reader.get("H")
    message = MESSAGES.get(code)
    if message is None:
        return {"type": code, "name": None, "fields": {}, "unknown": True}
    record = {}
    complete = decode_fields(reader, message.fields, record)
    result = {"type": code, "name": message.name, "fields": record}
    for key in ("oversize", "unfit"):
        if key in record:
            result[key] = record.pop(key)
    if not complete:
        result["short"] = True
    if reader.remaining():
        result["trailing"] = reader.data[reader.position:].hex()
    return result


def envelope(body, reserved=0, length=None):
    """The 5326 envelope around one body, as every server payload travels."""
    return struct.pack("<HIH", ENVELOPE, reserved, len(body) if length is None else length) + body


def catalogue():
    return {str(code): {"name": m.name, "direction": m.direction, "fields": m.field_names(),
                        "dp": m.dp} for code, m in sorted(MESSAGES.items())}


def catalogue_lines():
    """One line per message: type, direction, name and fields (the chat-room docstring's list)."""
    return [f"{code} {m.direction} {m.name}: {' '.join(m.field_names())}"
            for code, m in sorted(MESSAGES.items())]
