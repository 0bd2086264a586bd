"""Chat-room server (TCP): room entry, key agreement, every room message, a scripted room.

Wire: chat-room frames (01 02 03 | L | 01 | seq | L enciphered bytes | 04 05 06 | L, all
little-endian) around the room cipher's packets. What the client sends is one message body per
frame; what the server sends is one 5326 envelope per frame (type 5326 | u32 0 | u16 length |
body). Message layouts are in peers/roommsg.py (GET its catalogue with the command below).

Entry road, per connection:
  1. The client must open with a hall login (5372) or a visitor request (5335); anything
     else first is recorded with "before_login": true and not answered; a key exchange is
     answered only after a successful login.
  2. 5335 is answered with 5336 (visitor id, nickname, photo from the login settings).
  3. 5372 is answered with 5516 carrying the chosen result and room texts.
  4. 5507 step 1 (16-byte modulus m, little-endian): the server draws s in [2, m - 2] and
     answers 5508 step 1 with B = 5^s mod m (16 bytes little-endian).
  5. 5507 step 2 (the client's A): the key is K = A^s mod m as 16 little-endian bytes;
     enciphered messages (5509) then carry bodies AES-128-ECB enciphered with it, zero-padded
     to 16-byte blocks.

Records (GET /received?peer=chatroom), each with "conn" (connection number in accept order):
  session      {listener}
  message      {seq, type, name, fields, hex, [short, oversize, unfit, unknown, trailing,
                before_login]}   every body the client sent, decoded, in arrival order
                (heartbeats are type 5603)
  answer       {type, fields, [digest_ok]}        an entry answer the server sent (5336, 5516,
                5508); digest_ok when a password was set with "login"
  key_exchange {step, valid, [problem, modulus, modulus_prime, server_public, client_public]}
  frame_error  {code, error, hex}                 the connection is closed after it
  session_end  {by}                               "client" when the client ended it, else "server"

Commands (POST /chatroom/<name>, JSON body; "conn" picks a connection, else the newest one):
  login      {result, token, topic, salutatory, room_password, room_state, room_property,
              reason, ... any 5516 field; visitor: {visitor_id, nickname, photo};
              key_agreement: "normal" | "none" | "short" | "wrong_step"; password}
             Standing entry answers, merged into what stands. key_agreement "none" leaves
             5507 step 1 unanswered, "short" answers with an 8-byte B, "wrong_step" answers
             with step 2. With password set, logins are checked for the digest of it (MD5
             hex characters 5 to 28) and "answer" records say digest_ok; the password is never
             echoed. Returns the settings.
  send       {type, fields, encrypt, check: bool = true, conn} or {messages: [...], conn}
             Builds each body with the encoder (check false lets texts and runs exceed their
             fields), wraps it in an envelope and a frame; all messages go in one write.
             encrypt: null (clear), "agreed" (this connection's key), "previous" (the newest
             key agreed on another connection, else a random one), or a 16-byte hex key: the
             body then travels inside a 5509. Returns {conn, bodies: [hex]}.
  send_raw   {hex, layer: "wire" | "payload" | "body" = "wire", conn}
             bytes as they are; or a payload framed and enciphered; or a body put in an
             envelope first.
  malformed  {kind, conn}   bad_start, bad_end, trailer (trailing length differs),
             bad_cipher (12-byte payload), oversize (L = 2568): framing errors;
             unknown_envelope (payload type 5327), envelope_overrun (length beyond the
             payload): well framed, dropped by the client.
  play       {steps: [{type, fields, encrypt: bool}] | null, room: "three_mics" | null, conn}
             Sends the steps (default: the scripted room for the connection's user and room),
             one frame each, in one write; steps with encrypt go inside 5509 when a key was
             agreed. Returns {conn, sent}. The scripted room, in order: 5591 users (the own
             user, 10001 "Anchor Lin", 10002 "小明", 10003 "Fan Three"), 5590 their levels,
             5413 microphones (0: AAC and H.264, 1: AAC only, 2: empty), 5415 speakers (10001
             on microphone 0 with both formats), 5348 queue (10002), 5519 10004 "Newcomer"
             enters, 5383 a public line from 10001 and a whisper from 10002 to the own user
             (both enciphered), 5408 flowers, 5587 a gift notice (enciphered), 5589, 5536 and
             5588 fireworks, 5530 a loudspeaker line, 5529 the own balance 9800, 5382 10004
             leaves, 5360 a broadcast holding an identity-verification link
             (roomscript.VERIFY_LINK_PREFIX + "?uid=<own id>" between apostrophes), 5360 a
             broadcast from 10001 "Show starts at eight". With room "three_mics" (and no
             steps) the three-microphone room instead: 5591 the own user and the singers
             10011 "Red Singer", 10012 "Green Singer", 10013 "Blue Singer"; 5413 microphones
             0 to 3, 1 to 3 open with video (state 6); 5415 each singer on the microphone of
             its number with audio channel 100 + 2 x mic and 176x144 video channel 101 +
             2 x mic (their streams: the media presets "mic1-red", "mic2-green",
             "mic3-blue"). roomscript.three_mic_list and three_mic_speakers make the fields
             of a changed microphone list for "send".
  three_mics {open: [mics] = [1, 2, 3], speakers: [mics] = [1, 2, 3], conn}   a changed
             microphone list of the three-microphone room (5413: only the listed microphones
             open) and its speakers (5415: the singers on the listed microphones, the others
             empty), e.g. while the media server streams.
  autoplay   {on: bool, steps: [...] | null}   play right after each key agreement (or right
             after a successful login answer when key_agreement is not "normal").
  key_check  {key: hex, conn}   {match: bool}: whether the connection agreed on this key.
  catalogue  {}   every message type: name, direction (c2s, s2c, both), field names.
  public_lines {kinds: [...] = every kind, repeat: n = 1, with_users: bool = true, conn}
             the scripted room's users, then one public line of each kind (peers/roomchat.py:
             chat, arrival, flower, broadcast, fireworks, notice, gift_others), repeat times.
  chat_requests {}   {requests: [{conn, target, kind, text}]}: the client's chat lines (5383).
  flood      {rate: lines/s = 1000, seconds = 1, text = "Flood", conn} | {stop: true}
             public chat lines from 10001 to everybody ("<text> 1", "<text> 2", ..., from 1
             again after 4096; 5383 chat kind 0, enciphered when a key was agreed) at that
             rate for that long, sent beside everything else: every 5 ms the lines due go in
             one write, which waits while the client does not read, up to the session's 5 s
             send limit (then the connection closes; peers/roomflood.py). A new flood ends
             the last. Returns its state at once: {conn, rate, seconds, total, sent, running,
             behind_ms (the most any write trailed its schedule), error}.
  flood_state {}   the last flood's state.
  drop       {conn}   closes that connection, or every open one.
  faults     {close_on_connect, silent, dribble, slow_read}   standing faults: close each new
             connection at once; answer no login; write frames one byte at a time; read
             slow_read = {chunk, pause_ms} bytes at a time.
  release    {conn}   a late answer: the login a silent server held on that connection (else
             on the newest open one holding a login) is answered now as "login" stands, and the
             connection is silent no more (its key exchange is answered, the room plays).
             {conn, answered}: answered false when no open connection holds a login (the
             client closed it), conn then null unless given.

Field values in "fields" (sent) and in "message" records (received): integers as numbers;
texts as strings (GB18030 on the wire; a text that does not decode reads as {"hex": ...}, and
{"hex": ...} is taken wherever a text goes); key material, enciphered data and other byte runs
as hex strings; lists as lists of objects, sub-records as objects. A field left out is sent as 0
or empty. Counts and lengths (count, count_a, count_b, length, run_length, inner_length,
mood_length, control_length, property_count, record_length) follow their list or text unless
given, so a test can make them lie. A text is refused when it does not fit its field unless
check is false. 5383's chat line: target_id is the outer target, inner_sender_id and
inner_target_id the inner ones; 5591's extras hold one value per kinds entry (int, or hex for
kind 4); 5590's records carry only the fields given, each as a tagged value, then tags (hex).
Decoded records also say short (the body ended early), oversize (a text longer than its
field), unfit (a list or content whose count or length does not fit), unknown (a type not
below), trailing (hex of bytes after the record).

Messages (type, direction, name: fields in wire order; list[element fields], sub{fields}):
  5330 both STRU_CL_CRS_VOICE_CHAT_RQ: requester_id target_id
  5331 c2s STRU_CL_CRS_VOICE_CHAT_RS: user_id requester_id
  5332 s2c STRU_CRS_CL_VOICE_CHAT_RS: answer first_id second_id
  5333 both STRU_CL_CRS_VOICE_CHAT_STOP_ID: first_id second_id
  5335 c2s STRU_KQ_COM_GAS_APPLY_VISITOR_ID_RQ: version
  5336 s2c STRU_CRS_CL_VISITOR_ID_RS: visitor_id nickname photo
  5340 c2s STRU_CL_CRS_CHATROOM_APPLY_MICROPHONE_RQ: user_id
  5341 s2c STRU_CRS_CL_APPLY_MICROPHONE_RS: user_id result
  5347 c2s STRU_CL_CRS_CHATROOM_STOP_SPEAK_ID: user_id
  5348 s2c STRU_CRS_CL_MIC_ORDER_LIST: count users[user_id]
  5349 s2c STRU_CRS_CL_GIVE_MIC_ID: user_id target_id
  5353 c2s STRU_CL_CRS_CHATROOM_MANAGER_TIMELIMIT_CHG_RQ: user_id value_a value_b
  5354 s2c STRU_CRS_CL_MIC_TIME_CHG_ID: user_id minutes mic_index
  5355 c2s STRU_CL_CRS_CHATROOM_MANAGER_INSERTINTO_MICROFPHONE_RQ: user_id target_id mic_index
  5360 both STRU_CL_CRS_CHATROOM_BROADCAST_RQ: sender_id length text
  5362 s2c STRU_CRS_CL_OPERATION_ON_USER_RS: result operator_id operation user_id text
  5363 both STRU_CL_CRS_CHATROOM_USER_STATE_CHG_ID: user_id state_kind value
  5370 s2c STRU_CRS_CL_OPERATION_ON_USER_ID: operator_id user_id operation description
  5372 c2s STRU_KQ_CL_CRS_LOGIN_HALL_RQ_2007: client_version room_id user_id user_name photo
      room_password product client_flag digest reserved property_count properties[key size text]
  5374 s2c STRU_CRS_CL_USER_MIC_STATE_ID: user_id state
  5377 c2s STRU_CL_CRS_CHATROOM_PROPERTY_CHG_RQ: operator_id topic salutatory extra_password
      locked
  5378 s2c STRU_CRS_CL_CHATROOM_PROPERTY_CHG_ID: operator_id topic salutatory extra_password
      locked
  5379 s2c STRU_CRS_CL_CHATROOM_TOPIC_CHG_ID: operator_id topic salutatory
  5382 s2c STRU_CRS_CL_USER_LEAVE_ID: reserved1 user_id leave_type reason
  5383 both STRU_KQ_CL_CRS_DATA_ID_350: room_id target_id inner_length mood_length mood
      control_length control content inner_sender_id inner_target_id chat_kind last_sender_id
  5384 both STRU_KQ_CL_CRS_GENERAL_PACK_350: room_id target_id inner_length inner_sender_id
      inner_target_id general_type data last_sender_id
  5385 c2s STRU_KQ_CL_CRS_BLACK_QUERY_RQ: user_id
  5386 s2c STRU_CRS_CL_BLACK_QUERY_RS: user_id count entries[user_id value_a value_b]
  5387 c2s STRU_KQ_CL_CRS_BLACKIP_LIST_RQ: user_id
  5388 s2c STRU_CRS_CL_BLACKIP_LIST_RS: user_id count entries[value value_a value_b value_c]
  5403 c2s STRU_KQ_CL_CRS_USER_STATE_CHG_ID_390: user_id value_a value_b
  5408 both STRU_KQ_CL_CRS_FLOWERS_ID: room_id target_id sender_id reserved flower_index
  5410 both STRU_KQ_CL_CRS_HALL_STAT_CHG_ID: operator_id room_id property_type value length data
  5411 c2s STRU_KQ_CL_CRS_USER_STATE_RQ: user_id
  5412 s2c STRU_CRS_CL_USER_STATE_RS: user_id state
  5413 s2c STRU_CRS_CL_MIC_LIST: count mics[kind index has_video audio_codec sample_rate kbps
      channels bits video_codec fps video_value video_byte state time_length manager_id
      speak_time]
  5414 s2c STRU_CRS_CL_MIC_RESULT_ID: result user_id
  5415 both STRU_KQ_CL_CRS_SPEAKER_INFO_LIST_ID: count speakers[destination_id mic_index
      speaker_id has_audio audio{codec sample_rate kbps channels bits channel_id} has_video
      video{codec fps width height bit_count channel_id}]
  5418 c2s STRU_KQ_CL_CRS_MICROPHONE_MANAGER_RQ: user_id operation target_id value
  5419 s2c STRU_CRS_CL_MICROPHONE_MANAGER_RS: target_id operation result user_id
  5420 both STRU_KQ_CL_CRS_MIC_STATE_CONTROL_ID: user_id mic_index control_type state
  5421 c2s STRU_KQ_CL_CRS_USER_RECV_STATE_CHG_ID: user_id value_a value_b value_c
  5424 s2c STRU_CRS_CL_PAIR_LISTS_ID: title count_a count_b pairs_a[name text] pairs_b[name
      text]
  5451 s2c STRU_CRS_CL_LOUDSPEAKER_EX: sender_id sender_name target_id target_name marks
      run_length run inner_length mood_length mood control_length control content
      inner_sender_id inner_target_id chat_kind
  5507 c2s STRU_CL_CRS_KEY_EXCHANGE_RQ: step user_id word_count length material
  5508 s2c STRU_CRS_CL_KEY_EXCHANGE_RS: step user_id reserved1 word_count length material
  5509 s2c STRU_CRS_CL_ENCRYPTED_DATA: length data
  5512 s2c STRU_CRS_CL_MIC_USER_ID: first_id second_id value
  5516 s2c STRU_CRS_CL_LOGIN_HALL_RS: token result reserved1 reserved2 reason reserved_text1
      reserved3 topic salutatory room_password reserved_text2 room_state reserved4
      reserved_text3 room_property
  5519 s2c STRU_CRS_CL_USER_ENTER_ID: reserved1 user_id nickname photo attribute_a user_state
      reserved2 attribute_b text_a text_b text_c reserved3 reserved_values reserved4 text_d
  5520 s2c STRU_CRS_CL_USER_LIST: reserved1 count users[user_id nickname photo attribute_a
      user_state extra reserved2 attribute_b text_a text_b text_c reserved3 reserved_values
      reserved4 text_d]
  5523 c2s STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ: user_id target_id gift_id gift_name count
  5524 s2c STRU_CRS_CL_GIFT_PROP_USE_RS: result user_id target_id gift_id gift_name count
      reserved1
  5525 s2c STRU_CRS_CL_GIFT_PROP_USE_ID: first_id second_id value text values name_a name_b
  5528 s2c STRU_CRS_CL_GIFT_NOTIFY_ID: sender_id sender_name target_id target_name gift_id
      gift_name passed_a reserved1 reserved_text passed_b reserved2 reserved3 reserved4
      reserved5 sender_marks target_marks reserved6 reserved7
  5529 s2c STRU_CRS_CL_BALANCE_NOTIFY: user_id balance reserved1 reserved2
  5530 both STRU_KQ_CRS_CL_LOUDSPEAKER_NOTIFY: sender_id sender_name target_id target_name marks
      inner_length mood_length mood control_length control content inner_sender_id
      inner_target_id chat_kind
  5531 s2c STRU_CRS_CL_VALUE_ADDED_STATE_ID: value
  5533 s2c STRU_CRS_CL_USER_VALUE_ID: user_id value
  5535 s2c STRU_CRS_CL_AWARD_BIG_SURPRISE_ID: pack_mark user_id user_name gift_id reserved1
      count entries[award_count award_times points reserved]
  5536 s2c STRU_CRS_CL_FIREWORKS_ID: user_id user_name gift_id use_count points
  5537 s2c STRU_CRS_CL_AWARD_PROP_INFO_ID: pack_mark user_id user_name gift_id max_times count
      entries[multiple times]
  5540 s2c STRU_CRS_CL_USER_RANK_NOTIFY: kind known user_id level value_a value_b
  5541 s2c STRU_CRS_CL_AVS_CHANGE_ID: change_type count servers[name address port]
  5542 c2s STRU_KQ_CL_CRS_USER_AVS_CHANGE_ID: user_id value_a value_b
  5551 c2s STRU_CL_CRS_OPERATION_ON_USER_RQ: operator_id operation user_id parameter reason
  5554 both STRU_KQ_CL_CRS_CHG_USER_INFO_ID: user_id count entries[info_type value]
  5586 c2s STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ_EX: user_id target_id gift_id gift_name count option
      note extension
  5587 s2c STRU_CRS_CL_GIFT_NOTIFY_EX: sender_id target_id gift_id gift_name use_count count_a
      pack_mark pack_begin count_b text_a text_b byte note extension
  5588 s2c STRU_CRS_CL_FIREWORKS_EX: user_id user_name gift_id use_count points note extension
  5589 s2c STRU_CRS_CL_GIFT_NOTIFY_NAMED: sender_id sender_name target_id target_name gift_id
      gift_name use_count reserved1 reserved_text passed reserved2 reserved3 reserved4 reserved5
      sender_marks target_marks note extension
  5590 s2c STRU_CRS_CL_USER_EXTRA_LIST: last count records[user_id peer_level vip_level seller
      value4 value5 applaud baby master wealth_god professions[type level growth] tags
      record_length]
  5591 s2c STRU_CRS_CL_USER_LIST_EX: last count kinds users[user_id nickname photo user_state
      voice_state power extras padding record_length]
  5603 c2s STRU_CL_CRS_ROOM_HEARTBEAT_ID: user_id room_id
"""
import hashlib
import os
import secrets
import struct

from Cryptodome.Cipher import AES

from . import roomchat, roomflood, roommsg
from .base import CommandError
from .roomgifts import GIFT_REQUESTS, GiftDesk
from .roomscript import room_script, three_mic_list, three_mic_script, three_mic_speakers
from .roomsession import Session, SessionPeer
from .roomwire import RoomCipher, cut_crs_frame, frame_crs_payload, pack_crs_frame

GENERATOR = 5
KEY_BYTES = 16
ENTRY = (5335, 5372)

LOGIN_DEFAULTS = {
    "result": 0, "token": 1, "topic": "Welcome to the room", "salutatory": "Hello",
    "room_password": "", "room_state": 0, "room_property": 0, "reason": "",
    "visitor": {"visitor_id": 900000001, "nickname": "visitor", "photo": 0},
    "key_agreement": "normal", "password": None,
}
KEY_MODES = ("normal", "none", "short", "wrong_step")


def password_digest(password):
    return hashlib.md5(password.encode("gb18030")).hexdigest()[5:29]


def probably_prime(n, rounds=32):
    if n < 4:
        return n in (2, 3)
    if n % 2 == 0:
        return False
    d, r = n - 1, 0
    while d % 2 == 0:
        d, r = d // 2, r + 1
    for _ in range(rounds):
        x = pow(2 + secrets.randbelow(n - 3), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def aes_encrypt(key, body):
    padded = body + bytes(-len(body) % 16)
    return AES.new(key, AES.MODE_ECB).encrypt(padded)


class ChatSession(Session):
    def __init__(self, number, listener, conn):
        super().__init__(number, listener, conn)
        self.sequence = 0
        self.entered = False
        self.user_id = 0
        self.user_name = ""
        self.room_id = 0
        self.modulus = None
        self.secret = None
        self.key = None
        self.held_login = None  # the fields of a login the silent server did not answer
        self.released = False   # answered late by "release": silent no more

    def send_payloads(self, cipher, payloads, dribble=False):
        """Frames payloads with this connection's sequence numbers and writes them at once."""
        with self.send_lock:
            data = b"".join(pack_crs_frame(cipher, payload, (self.sequence + index) & 0xFFFF)
                            for index, payload in enumerate(payloads))
            self.sequence = (self.sequence + len(payloads)) & 0xFFFF
            self.write(data, dribble)

    def send_packets(self, packets):
        """Frames packets the room cipher already enciphered and writes them at once."""
        with self.send_lock:
            data = b"".join(frame_crs_payload(packet, (self.sequence + index) & 0xFFFF)
                            for index, packet in enumerate(packets))
            self.sequence = (self.sequence + len(packets)) & 0xFFFF
            self.write(data)


class ChatRoomPeer(GiftDesk, SessionPeer):
    name = "chatroom"
    session_class = ChatSession

    def __init__(self, host="127.0.0.1", ports=None):
        super().__init__(host, ports)
        self.cipher = RoomCipher()
        self._defaults()

    def _defaults(self):
        self.settings = {k: (dict(v) if isinstance(v, dict) else v) for k, v in LOGIN_DEFAULTS.items()}
        self.autoplay = {"on": False, "steps": None}
        self.agreed = []  # (connection number, key) in agreement order
        self.gift_defaults()
        if getattr(self, "flood", None) is not None:
            self.flood.stop()
        self.flood = None

    def on_reset(self):
        with self.lock:
            self._defaults()
        super().on_reset()

    # connection -----------------------------------------------------------------------------
    def run_session(self, session):
        try:
            self.run_frames(session, lambda buffer: cut_crs_frame(self.cipher, buffer), self.handle)
        finally:
            session.closed = True
            if self.world is not None:
                self.world.leave(session)

    def handle(self, session, body, sequence):
        message = roommsg.decode(body)
        extra = {} if session.entered or message["type"] in ENTRY else {"before_login": True}
        self.record("message", conn=session.number, seq=sequence, hex=body.hex(), **message, **extra)
        handler = {5335: self.on_visitor_request, 5372: self.on_login,
                   5507: self.on_key_exchange, 5383: self.on_chat, 5408: self.on_flower,
                   **{code: self.on_gift_request for code in GIFT_REQUESTS}
                   }.get(message["type"])
        if handler is not None and not message.get("short"):
            handler(session, message["fields"])

    # what the client does in a room on air, the others there see
    def on_chat(self, session, fields):
        if self.world is None or not session.entered or fields.get("inner_target_id", 0) not in (0, None):
            return
        self.world.share(session, [{"type": 5383, "encrypt": True, "fields": dict(
            fields, room_id=session.room_id, last_sender_id=session.user_id)}])

    def on_flower(self, session, fields):
        if self.world is not None and session.entered:
            self.world.share(session, [{"type": 5408, "fields": dict(fields, room_id=session.room_id)}])

    def send_bodies(self, session, bodies):
        payloads = [roommsg.envelope(body) for body in bodies]
        try:
            session.send_payloads(self.cipher, payloads, dribble=bool(self.fault("dribble")))
        except ValueError as error:
            raise CommandError(f"chatroom: {error}") from None
        except OSError as error:
            raise CommandError(f"chatroom: connection {session.number} failed: {error}") from None

    def answer(self, session, code, fields, **extra):
        body = roommsg.encode(code, fields)
        self.record("answer", conn=session.number, type=code, fields=fields, **extra)
        self.send_bodies(session, [body])

    def setting(self, name):
        with self.lock:
            value = self.settings.get(name)
            return dict(value) if isinstance(value, dict) else value

    # entry road -----------------------------------------------------------------------------
    def on_visitor_request(self, session, _fields):
        session.entered = True
        if self.fault("silent"):
            return
        self.answer(session, 5336, self.setting("visitor"))

    def silent_to(self, session):
        return bool(self.fault("silent")) and not session.released

    def on_login(self, session, fields):
        session.entered = True
        session.user_id = fields.get("user_id", 0)
        session.user_name = fields.get("user_name", "")
        session.room_id = fields.get("room_id", 0)
        if self.silent_to(session):
            session.held_login = fields
            return
        self.answer_login(session, fields)

    def answer_login(self, session, fields):
        with self.lock:
            settings = dict(self.settings)
        reply = {name: settings[name] for name in roommsg.MESSAGES[5516].field_names() if name in settings}
        extra = {}
        if settings.get("password") is not None:
            extra["digest_ok"] = fields.get("digest") == password_digest(settings["password"])
        session.logged_in = reply.get("result", 0) == 0
        self.answer(session, 5516, reply, **extra)
        if session.logged_in and settings.get("key_agreement") != "normal":
            self.maybe_autoplay(session)

    def on_key_exchange(self, session, fields):
        step = fields.get("step")
        if not session.logged_in:
            self.record("key_exchange", conn=session.number, step=step, valid=False,
                        problem="before a successful login")
            return
        material = bytes.fromhex(fields.get("material", ""))
        if step == 1:
            self.key_step_one(session, fields, material)
        elif step == 2:
            self.key_step_two(session, material)
        else:
            self.record("key_exchange", conn=session.number, step=step, valid=False,
                        problem="unknown step")

    def key_step_one(self, session, fields, material):
        modulus = int.from_bytes(material, "little")
        problem = None
        if fields.get("word_count") != 4 or len(material) != KEY_BYTES:
            problem = f"word count {fields.get('word_count')}, {len(material)} bytes"
        elif modulus < 5 or modulus % 2 == 0:
            problem = "modulus too small or even"
        if problem:
            self.record("key_exchange", conn=session.number, step=1, valid=False, problem=problem)
            return
        session.modulus = modulus
        session.secret = 2 + secrets.randbelow(modulus - 3)
        session.key = None
        public = pow(GENERATOR, session.secret, modulus).to_bytes(KEY_BYTES, "little")
        self.record("key_exchange", conn=session.number, step=1, valid=True,
                    modulus=material.hex(), modulus_prime=probably_prime(modulus),
                    server_public=public.hex())
        mode = self.setting("key_agreement")
        if mode == "none" or self.silent_to(session):
            return
        if mode == "short":
            public = public[:8]
        self.answer(session, 5508, {"step": 2 if mode == "wrong_step" else 1,
                                    "user_id": session.user_id, "word_count": 4,
                                    "material": public.hex()})

    def key_step_two(self, session, material):
        if session.secret is None:
            self.record("key_exchange", conn=session.number, step=2, valid=False,
                        problem="no step 1 on this connection")
            return
        value = int.from_bytes(material, "little")
        valid = len(material) == KEY_BYTES and 1 < value < session.modulus - 1
        self.record("key_exchange", conn=session.number, step=2, valid=valid,
                    client_public=material.hex())
        if not valid:
            return
        session.key = pow(value, session.secret, session.modulus).to_bytes(KEY_BYTES, "little")
        with self.lock:
            self.agreed.append((session.number, session.key))
        self.maybe_autoplay(session)

    def maybe_autoplay(self, session):
        """Plays the scripted room when autoplay is on, else the world's room when it is on air."""
        with self.lock:
            autoplay = dict(self.autoplay)
        if autoplay["on"]:
            self.play(session, autoplay["steps"])
        elif self.world is not None:
            self.world.enter(session)

    # sending --------------------------------------------------------------------------------
    def key_for(self, session, encrypt):
        if encrypt in (None, False):
            return None
        if encrypt in (True, "agreed"):
            if session.key is None:
                raise CommandError(f"chatroom: connection {session.number} has agreed no key")
            return session.key
        if encrypt == "previous":
            with self.lock:
                others = [key for number, key in self.agreed if number != session.number]
            return others[-1] if others else os.urandom(KEY_BYTES)
        key = bytes.fromhex(encrypt)
        if len(key) != KEY_BYTES:
            raise CommandError("chatroom: an AES key is 16 bytes")
        return key

    def build(self, session, item):
        """The body one send item stands for (a 5509 around it when enciphered)."""
        if "type" not in item:
            raise CommandError("chatroom: a message needs a type")
        try:
            body = roommsg.encode(int(item["type"]), item.get("fields"), check=item.get("check", True))
        except (roommsg.EncodeError, ValueError, TypeError) as error:
            raise CommandError(f"chatroom: {error}") from None
        key = self.key_for(session, item.get("encrypt"))
        if key is not None:
            body = roommsg.encode(5509, {"data": aes_encrypt(key, body).hex()})
        return body

    def play(self, session, steps=None, room=None):
        if steps is None:
            script = three_mic_script if room == "three_mics" else room_script
            steps = script(session.user_id, session.room_id, session.user_name)
        bodies = []
        for step in steps:
            step = dict(step)
            if step.get("encrypt"):
                step["encrypt"] = "agreed" if session.key is not None else None
            bodies.append(self.build(session, step))
        self.send_bodies(session, bodies)
        return len(bodies)

    # commands -------------------------------------------------------------------------------
    def cmd_login(self, args):
        if "key_agreement" in args and args["key_agreement"] not in KEY_MODES:
            raise CommandError(f"chatroom: key_agreement must be one of {KEY_MODES}")
        with self.lock:
            settings = {k: (dict(v) if isinstance(v, dict) else v) for k, v in self.settings.items()}
        for name, value in args.items():
            if name == "visitor":
                settings["visitor"].update(value)
            else:
                settings[name] = value
        try:  # refuse settings the answers could not carry
            roommsg.encode(5336, settings["visitor"])
            roommsg.encode(5516, {k: v for k, v in settings.items()
                                  if k in roommsg.MESSAGES[5516].field_names()})
        except (roommsg.EncodeError, ValueError, TypeError) as error:
            raise CommandError(f"chatroom: {error}") from None
        with self.lock:
            self.settings = settings
        shown = dict(settings)
        shown["password"] = None if shown.get("password") is None else "(set)"
        return shown

    def cmd_send(self, args):
        session = self.target(args)
        items = args.get("messages") or [args]
        bodies = [self.build(session, item) for item in items]
        self.send_bodies(session, bodies)
        return {"conn": session.number, "bodies": [body.hex() for body in bodies]}

    def cmd_send_raw(self, args):
        session = self.target(args)
        data = bytes.fromhex(args.get("hex", ""))
        layer = args.get("layer", "wire")
        if layer == "body":
            self.send_bodies(session, [data])
        elif layer == "payload":
            try:
                session.send_payloads(self.cipher, [data], dribble=bool(self.fault("dribble")))
            except ValueError as error:
                raise CommandError(f"chatroom: {error}") from None
        elif layer == "wire":
            self.send_to(session, data)
        else:
            raise CommandError("chatroom: layer must be wire, payload or body")
        return {"conn": session.number}

    def cmd_malformed(self, args):
        session = self.target(args)
        payload = roommsg.envelope(roommsg.encode(5531, {"value": 1}))
        packet = self.cipher.encrypt_packet(payload)
        good = frame_crs_payload(packet, 0)
        frames = {
            "bad_start": b"\x09\x09\x09" + good[3:],
            "bad_end": good[:8 + len(packet)] + b"\x00\x00\x00" + good[-2:],
            "trailer": frame_crs_payload(packet, 0, trailer=len(packet) + 8),
            "bad_cipher": frame_crs_payload(packet[:12], 0),
            "oversize": frame_crs_payload(bytes(2568), 0),
            "unknown_envelope": frame_crs_payload(
                self.cipher.encrypt_packet(struct.pack("<H", 5327) + payload[2:]), 0),
            "envelope_overrun": frame_crs_payload(
                self.cipher.encrypt_packet(roommsg.envelope(payload[8:], length=200)), 0),
        }
        kind = args.get("kind")
        if kind not in frames:
            raise CommandError(f"chatroom: malformed kind must be one of {sorted(frames)}")
        self.send_to(session, frames[kind])
        return {"conn": session.number, "hex": frames[kind].hex()}

    def cmd_play(self, args):
        session = self.target(args)
        room = args.get("room")
        if room not in (None, "three_mics"):
            raise CommandError(f"chatroom: play room must be \"three_mics\" or absent, not {room!r}")
        return {"conn": session.number, "sent": self.play(session, args.get("steps"), room)}

    def cmd_three_mics(self, args):
        session = self.target(args)
        open_mics, speakers = args.get("open", [1, 2, 3]), args.get("speakers", [1, 2, 3])
        for name, mics in (("open", open_mics), ("speakers", speakers)):
            if not isinstance(mics, list) or any(m not in (1, 2, 3) or isinstance(m, bool) for m in mics):
                raise CommandError(f"chatroom: three_mics {name} must list microphones 1 to 3")
        steps = [{"type": 5413, "fields": three_mic_list(open_mics)},
                 {"type": 5415, "fields": three_mic_speakers(speakers)}]
        return {"conn": session.number, "sent": self.play(session, steps)}

    def cmd_release(self, args):
        if args.get("conn") is not None:
            with self.lock:
                session = self.sessions.get(int(args["conn"]))
            number = int(args["conn"])
        else:
            held = [s for s in self.live_sessions() if s.held_login is not None]
            session = held[-1] if held else None
            number = session.number if session else None
        if session is None or session.closed or session.held_login is None:
            return {"conn": number, "answered": False}
        fields, session.held_login = session.held_login, None
        session.released = True
        try:
            self.answer_login(session, fields)
        except CommandError:  # the client closed it meanwhile
            return {"conn": number, "answered": False}
        return {"conn": number, "answered": True}

    def cmd_autoplay(self, args):
        with self.lock:
            self.autoplay = {"on": bool(args.get("on", True)), "steps": args.get("steps")}
            return dict(self.autoplay)

    def cmd_key_check(self, args):
        session = self.target(args)
        try:
            key = bytes.fromhex(args.get("key", ""))
        except ValueError:
            raise CommandError("chatroom: key must be hex") from None
        return {"conn": session.number, "match": session.key is not None and secrets.compare_digest(session.key, key)}

    def cmd_catalogue(self, _args):
        return roommsg.catalogue()

    def cmd_public_lines(self, args):
        session = self.target(args)
        try:
            steps = roomchat.public_lines(session.user_id, session.room_id, session.user_name,
                                          args.get("kinds", roomchat.KINDS), args.get("repeat", 1),
                                          bool(args.get("with_users", True)))
        except ValueError as error:
            raise CommandError(f"chatroom: {error}") from None
        return {"conn": session.number, "sent": self.play(session, steps)}

    def cmd_flood(self, args):
        if args.get("stop"):
            with self.lock:
                flood = self.flood
            if flood is not None:
                flood.stop()
            return {"stopped": flood is not None}
        session = self.target(args)
        try:
            flood = roomflood.Flood(self, session, args.get("rate", 1000), args.get("seconds", 1),
                                    args.get("text", "Flood"))
        except ValueError as error:
            raise CommandError(f"chatroom: {error}") from None
        with self.lock:
            previous, self.flood = self.flood, flood
        if previous is not None:
            previous.stop()
        flood.start()
        return flood.state()

    def cmd_flood_state(self, _args):
        with self.lock:
            flood = self.flood
        if flood is None:
            raise CommandError("chatroom: no flood was started")
        return flood.state()

    def cmd_chat_requests(self, _args):
        return {"requests": roomchat.chat_requests(self.received())}
