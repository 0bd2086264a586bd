"""Push-message servers (TCP): two listeners, the second being where a redirect points.

Wire: push frames (03 | N u16 BE = body + 6 | 00 00 | body | 07); bodies big-endian:
  base        type u16 | reserved u32 | time u32 (seconds since 1970)
  login  C->S base(00 01) | user id i64 | application type u16 | login kind u32 (8194) | flags 16 bytes (01 01 00..)
  answer S->C base(80 01) | result u16 | 00 | length u16 | data
  push   S->C base(00 02) | charset u8 | length u16 | data
A redirect's data is the new server: bytes 0-3 the IPv4 octets in order, bytes 4-5 the port
little-endian.

Login check: a login must be 40 bytes with login kind 8194, flags 01 01 and fourteen 00, and a
user id other than 0; a login that fails the check is answered with result 2 (refused).

Records (GET /received?peer=push), each with "conn" (connection number in accept order):
  session      {listener}                       a connection was accepted on listener 0 or 1
  login        {listener, user_id, app_type, login_kind, flags, time, valid, problems, hex}
  answer       {listener, result, data}          the answer sent (data as hex)
  message      {type, hex}                       any other well-framed body the client sent
  frame_error  {code, error, hex}                the connection is closed after it
  session_end  {by}                              the connection closed: "client" when the
                                                 client ended it, "server" when this side did
  notice       {text}                           a message the service sent by itself: the
                                                world's flower notices (type 2) and the
                                                balance gains of recharges (type 4)

Commands (POST /push/<name>, JSON body; "conn" picks a connection, else the newest fitting one):
  answer     {listener: 0|1 = 0, result: int = 0, data: hex | null, count: int | null}
             How logins on that listener are answered. Without count the answer stands; with
             count it applies to the next count logins, then the standing answer returns.
             result 1 without data redirects to listener 1 (127.0.0.1 and its port); data
             replaces the answer's data field as given (a short redirect, say). Returns the
             standing answers and queues.
  push       {charset: int = 0, text: str | null, hex: str | null, length: int | null,
              repeat: int = 1, conn, user: int | null}
             Pushes a message to a logged-in connection (answered 0). The text is encoded
             by charset (0 UTF-8, 1 GB2312, 2 GBK, other codes UTF-8); hex gives the bytes
             instead. length overrides the length field. repeat sends that many frames in one
             write. Returns {conn, hex} (hex of one body). With user: to every logged-in
             connection of that user id, none being no error; returns {conns, hex}.
  send_raw   {hex, framed: bool = false, conn}    bytes as they are, or wrapped in one frame
  malformed  {kind, conn}                         one broken frame or body:
             bad_start, bad_end, short_length (N = 5), long_length (N - 6 = 2561): framing
             errors; unknown_type (type 00 03), short_push (length beyond the body):
             well framed, undecodable.
  drop       {conn}                               closes that connection, or every open one
  faults     {close_on_connect, silent, close_after_answer, dribble, slow_read}
             standing faults: close each new connection at once; never answer a login;
             close right after answering; write every frame one byte at a time; read
             slow_read = {chunk, pause_ms} bytes at a time.
"""
import struct
import time
from xml.sax.saxutils import escape

from .base import CommandError
from .roomsession import SessionPeer
from .roomwire import cut_mps_frame, pack_mps_frame

LOGIN, ANSWER, PUSH = 0x0001, 0x8001, 0x0002
LOGIN_KIND = 8194
LOGIN_FLAGS = bytes([1, 1]) + bytes(14)
LOGIN_SIZE = 40
BASE = struct.Struct(">HII")
LOGIN_FIELDS = struct.Struct(">qHI16s")
CHARSETS = {0: "utf-8", 1: "gb2312", 2: "gbk"}


def base(code):
    return BASE.pack(code, 0, int(time.time()) & 0xFFFFFFFF)


def answer_body(result, data):
    return base(ANSWER) + struct.pack(">HBH", result, 0, len(data)) + data


def push_body(charset, data, length=None):
    return base(PUSH) + struct.pack(">BH", charset, len(data) if length is None else length) + data


def parse_login(body):
    """Decoded login fields and the reasons it fails the check."""
    fields = {"hex": body.hex()}
    problems = []
    if len(body) != LOGIN_SIZE:
        problems.append(f"length {len(body)}, expected {LOGIN_SIZE}")
    if len(body) >= BASE.size + LOGIN_FIELDS.size:
        _type, _reserved, stamp = BASE.unpack_from(body)
        user_id, app_type, kind, flags = LOGIN_FIELDS.unpack_from(body, BASE.size)
        fields.update(user_id=user_id, app_type=app_type, login_kind=kind, flags=flags.hex(),
                      time=stamp)
        if kind != LOGIN_KIND:
            problems.append(f"login kind {kind}")
        if flags != LOGIN_FLAGS:
            problems.append("flags")
        if user_id == 0:
            problems.append("user id 0")
    fields["valid"] = not problems
    fields["problems"] = problems
    return fields


class PushPeer(SessionPeer):
    name = "push"
    listeners_wanted = 2

    def __init__(self, host="127.0.0.1", ports=None):
        super().__init__(host, ports)
        self._clear_answers()

    def _clear_answers(self):
        self.standing = [{"result": 0, "data": None} for _ in range(self.listeners_wanted)]
        self.queued = [[] for _ in range(self.listeners_wanted)]

    def on_reset(self):
        with self.lock:
            self._clear_answers()
        super().on_reset()

    # connection -----------------------------------------------------------------------------
    def run_session(self, session):
        self.run_frames(session, cut_mps_frame, self.handle)

    def handle(self, session, body):
        code = struct.unpack_from(">H", body)[0] if len(body) >= 2 else None
        if code != LOGIN:
            self.record("message", conn=session.number, type=code, hex=body.hex())
            return
        login = parse_login(body)
        self.record("login", conn=session.number, listener=session.listener, **login)
        if self.fault("silent"):
            return
        result, data = self.next_answer(session.listener) if login["valid"] else (2, b"")
        session.logged_in = result == 0
        session.user_id = login.get("user_id", 0)
        self.record("answer", conn=session.number, listener=session.listener, result=result,
                    data=data.hex())
        self.send_to(session, pack_mps_frame(answer_body(result, data)))
        if self.fault("close_after_answer"):
            session.close()

    # the world's and the accounts' messages -------------------------------------------------
    def logged_in_sessions(self):
        return [s for s in self.live_sessions() if s.logged_in]

    def notify(self, session, text):
        """A push message (UTF-8 XML) to one connection; False when it could not go."""
        body = push_body(0, text.encode("utf-8"))
        self.record("notice", conn=session.number, text=text)
        try:
            session.send(pack_mps_frame(body), dribble=bool(self.fault("dribble")))
            return True
        except OSError:
            return False

    def notify_text(self, session, text):
        return self.notify(session, f"<m><msg_type>2</msg_type><msg_text>{escape(text)}</msg_text></m>")

    def notify_gain(self, user_id, amount):
        """Tells every connection of the user that its balance grew by `amount`."""
        for session in self.logged_in_sessions():
            if getattr(session, "user_id", 0) == int(user_id):
                self.notify(session, f"<m><msg_type>4</msg_type><src_id>{int(user_id)}</src_id>"
                                     f"<gain_value>{int(amount)}</gain_value></m>")

    def next_answer(self, listener):
        with self.lock:
            queue = self.queued[listener]
            answer = queue.pop(0) if queue else self.standing[listener]
        data = answer["data"]
        if data is None:
            data = self.redirect_data() if answer["result"] == 1 else b""
        return answer["result"], data

    def redirect_data(self):
        target = self.listeners[1].getsockname() if len(self.listeners) > 1 else (self.host, 0)
        return bytes(int(octet) for octet in target[0].split(".")) + struct.pack("<H", target[1])

    # commands -------------------------------------------------------------------------------
    def cmd_answer(self, args):
        listener = int(args.get("listener", 0))
        if listener not in range(self.listeners_wanted):
            raise CommandError(f"push: no listener {listener}")
        data = args.get("data")
        if not 0 <= int(args.get("result", 0)) <= 0xFFFF or (data and len(data) > 2 * 0xFFFF):
            raise CommandError("push: result and data must fit their fields")
        answer = {"result": int(args.get("result", 0)),
                  "data": bytes.fromhex(data) if data is not None else None}
        count = args.get("count")
        with self.lock:
            if count is None:
                self.standing[listener] = answer
            else:
                self.queued[listener].extend([answer] * int(count))
            return {"standing": [a["result"] for a in self.standing],
                    "queued": [[a["result"] for a in q] for q in self.queued]}

    def cmd_push(self, args):
        user = args.get("user")
        if user is not None:
            try:
                user = int(user)
            except (TypeError, ValueError):
                raise CommandError(f"push: user must be a number, not {user!r}") from None
            sessions = [s for s in self.logged_in_sessions() if getattr(s, "user_id", 0) == user]
        else:
            sessions = [self.target(args, lambda s: s.logged_in)]
        charset = int(args.get("charset", 0))
        if args.get("hex") is not None:
            data = bytes.fromhex(args["hex"])
        else:
            data = str(args.get("text", "")).encode(CHARSETS.get(charset, "utf-8"))
        try:
            body = push_body(charset, data, args.get("length"))
        except struct.error as error:
            raise CommandError(f"push: {error}") from None
        frames = pack_mps_frame(body) * max(1, int(args.get("repeat", 1)))
        if user is not None:
            # Every connection of the user gets it; one that failed is named, not the end.
            sent, failed = [], []
            for session in sessions:
                try:
                    self.send_to(session, frames)
                    sent.append(session.number)
                except CommandError:
                    failed.append(session.number)
            return {"conns": sent, "failed": failed, "hex": body.hex()}
        self.send_to(sessions[0], frames)
        return {"conn": sessions[0].number, "hex": body.hex()}

    def cmd_send_raw(self, args):
        session = self.target(args)
        data = bytes.fromhex(args.get("hex", ""))
        self.send_to(session, pack_mps_frame(data) if args.get("framed") else data)
        return {"conn": session.number}

    def cmd_malformed(self, args):
        session = self.target(args)
        kind = args.get("kind")
        good = push_body(0, b"abc")
        frames = {
            "bad_start": b"\x04" + pack_mps_frame(good)[1:],
            "bad_end": pack_mps_frame(good)[:-1] + b"\x00",
            "short_length": b"\x03\x00\x05\x00\x00",
            "long_length": b"\x03" + struct.pack(">HH", 2561 + 6, 0) + bytes(2561) + b"\x07",
            "unknown_type": pack_mps_frame(struct.pack(">HII", 3, 0, 0) + b"\x00\x00\x00"),
            "short_push": pack_mps_frame(push_body(0, b"abc", length=10)),
        }
        if kind not in frames:
            raise CommandError(f"push: malformed kind must be one of {sorted(frames)}")
        self.send_to(session, frames[kind])
        return {"conn": session.number, "hex": frames[kind].hex()}
