"""Account gateway (UDP) on four loopback addresses.

Addresses (GET /addresses, "gateway"): index 0..3 = 127.0.0.1, 127.0.0.2, 127.0.0.3 (the three
gateway hosts) and 127.0.0.4 (the redirect target), all on one common port when it can be had
(the client keeps one port for its three hosts). Every reply leaves from the address the
request came to.

Wire format: peers/gatewaywire.py. Texts are GB18030 on the wire, plain strings in JSON;
unsigned fields also take negative values (ticket -1 = all bits set). Message fields, in wire
order (texts with their byte limit):
  102 login              user_name(50) format password_digest(80) device(80) version(20)
                         [format > 20: reserved(50) channel(20) anonymous] [> 21: value]
                         devices [5 texts(80)]
  103 login_result       result user_id ticket reason(255) new_user
  500 heartbeat          user_id ticket                 501 heartbeat_reply  (no fields)
  605 get_user_info      user_id ticket
  606 user_info          user_id name(20) photo sex online_time birth_year birth_month
                         birth_day country province(20) city(20) introduction(400) mood(400)
                         blood_type(20)
  603 get_user_value_info  zero user_id ticket
  604 user_value_info    user_id value_sum items [{service_type level grow}]
  801 download_hall_room ticket user_id            802 hall_room_list  result rooms [{name(40) id}]
  903 change_self_info   user_id ticket items [{option value(200)}] final
  902 change_self_info_result  user_id result option
  901 store_room         ticket user_id kind room_id room_name(40)   (both directions)
  401 change_status      user_id status flag ticket                  (both directions)
    1 redirect           reserved reserved_byte address ("a.b.c.d") port

Log (GET /received?peer=gateway), in arrival order across all four addresses (one thread
reads them all and orders each batch by the kernel's arrival stamps). Every entry has
"gateway" (the address that received or sent it), "index" (0..3) and "hex" (the whole
datagram). A "sent" entry is logged just before its datagram leaves, so whatever the client
has received is already in the log.
  Decoded requests, entry kind = message name: "login" (102), "heartbeat" (500),
  "get_user_info" (605), "change_self_info" (903), "download_hall_room" (801),
  "get_user_value_info" (603), "store_room" (901), "change_status" (401). Fields:
    source "ip:port", type, sequence, pack_kind, need_reply, user_id (datagram header),
    trailer, fields {...} (the message's fields as listed above),
    answered: "reply" | "ack" | "none" | "silent" (address silenced) | "untracked" (need-reply 0).
  "malformed": source, error, and when the datagram deciphered: type, sequence, pack_kind,
    need_reply, user_id, trailer. Anything the gateway cannot take as the client's exact
    format lands here (outer length, padding, payload length, trailer other than 101010, lead
    byte or kind not 0, unknown message type, a short message or bytes after it, a text over
    its limit); it is never answered.
  "sent": what the gateway sent: to "ip:port", what ("reply" | "ack" | "notice" | "malformed"),
    type (null for acks and raw bytes), sequence, pack_kind.

Default answers (to requests with need-reply 1, kind 1 with the request's sequence and header
user id, from the address that received the request), from the service's account book
(peers/accounts.py) unless a command below scripted them:
  login 102            -> 103 {result 1, user_id: the account of the user name (a registered
                          name, else the name when it is all digits, else 10001); ticket
                          1234567; reason ""; new_user 0}
  heartbeat 500        -> 501 (type only)
  get_user_info 605    -> 606 with the account's profile, user_id = the id asked for
  get_user_value_info  -> 604 {user_id: the id asked for, value_sum: the account's balance,
                          items: its levels ({service_type 1, level 3, grow 700}, {2, 5, 800})}
  download_hall_room   -> 802 {result 1, rooms: the user's saved rooms}
  change_self_info 903 -> 902 {user_id: the request's, result 1, option: the first item's (or 0)};
                          the items change the account's profile (served back from then on);
                          result 0 when the book refused an item's value (one that is no
                          number where a number goes, or that 606 could not carry)
  store_room 901       -> 901 echoing the request's fields with the kind 11 for a saved room
                          (request kind 1) and 12 for a removed one (kind 2); the account
                          keeps the list
  change_status 401 and any request with need-reply 0 get nothing.
A new account's profile: name "tester", photo 3, sex 1, online_time 3600, birth_year 1990,
  birth_month 5, birth_day 17, country 86, province "浙江", city "杭州",
  introduction "hello there", mood "fine", blood_type "O"; balance 1500.

Commands (POST /gateway/<name>, JSON body; a bad argument is a 400 with the reason):
  login      {result=1, user_id, ticket=1234567, reason="", new_user=0, kind=1, always=false}
             Queues the answer to the next login; queued answers are used in order, one per
             answered login, then the default. always=true replaces the default instead.
             user_id omitted: taken from the user name as above. A login answered with
             result 1 becomes the gateway's session (user id and ticket used by notices).
  redirect   {host="127.0.0.4", port=<the port of 127.0.0.4>, reserved=0, reserved_byte=0,
             kind=1}  Queues a redirect (message 1) as the answer to the next login.
  user_info  {user_id?, name, photo, sex, online_time, birth_year, birth_month, birth_day,
             country, province, city, introduction, mood, blood_type}
             Replaces the 606 fields (omitted ones become 0/""; user_id omitted: the id asked)
             instead of the accounts'.
  values     {user_id?, value_sum, items: [{service_type, level, grow}]}  604 fields instead
             of the accounts'.
  rooms      {result, rooms: [{name, id}]}  802 fields instead of the saved rooms.
  change     {result=1, option?}  902 result, and the option when given.
  store      {kinds: {"<request kind>": <answer kind>, ...}}  The 901 answer's kind for a
             request of that kind (e.g. {"1": 11, "2": 12}); other kinds are echoed.
  answer     {type: 102|500|605|603|801|903|901|"all", mode="reply"|"ack"|"none", copies=1}
             How requests of that type (or of every type without a rule of its own) are
             answered: the reply, a bare acknowledgement (kind 2, empty payload, the request's
             sequence), or nothing; every answer datagram is sent `copies` times (duplicates
             are byte for byte equal). mode "reply" with copies 1 restores the default.
  silence    {hosts: ["127.0.0.1", ...]}  These addresses log what arrives but answer
             nothing; replaces the earlier set ([] ends all silence).
  notice     {type, fields={}, payload_hex?, kind=0, sequence=next own, user_id=session's,
             need_reply=0, trailer=101010, copies=1, host?, to?}
             Sends one gateway-initiated datagram carrying message `type` with `fields`
             (or the raw payload_hex). Own sequence numbers run 1, 2, ... (65535 -> 1).
  status     {flag, status=0, user_id=session's, ticket=session's, kind, sequence,
             need_reply, trailer, copies, host?, to?}
             A 401 status notice (flag 0: the login was taken over; flag 1: ignorable); the
             datagram header carries the session's user id whatever the message's user_id.
  malformed  {shape, size=4096 (64..65507, oversize only), host?, to?} or {hex, host?, to?}
             Sends one broken datagram (or the raw bytes). Shapes:
               short                 one byte
               outer_length_over     outer length 8 more than the bytes that follow
               empty_packet          outer length 4: trailer only, no enciphered part
               unaligned_packet      enciphered part of 12 bytes
               declared_length_over  packet whose deciphered length exceeds the packet
               body_short            well-formed packet holding a 10-byte body
               payload_length_over   body whose payload length runs 20 bytes past the body
               oversize              a valid status notice (flag 0, session's user) padded
                                     with trailing payload bytes to at most `size` datagram
                                     bytes (the packet is whole blocks: 4096 gives 4094)
               garbage               62 fixed pseudo-random bytes after a fitting length
               truncated_message     status notice (flag 0, session's user) without its ticket
               long_text             606 user info for the session's user, name of 21 bytes
               unknown_type          a valid datagram carrying message type 7777
             The truncated, oversize and long-text shapes would log the user out (or deliver
             user info) if taken: a client that drops them shows no effect.
  Delivery (notice, status, malformed): host = the gateway address to send from (default:
  the one that last received a datagram); to = "ip:port" of the client (default: the last
  client that sent to that address, else the last client seen at any address). Each returns
  {"hex": ...} of the datagram sent (and "sequence" for notice/status).

POST /reset drops the log and every script (queued and default answers, rules, silence,
fields) and restarts own sequence numbers; it keeps what the gateway learned of the client
(its last address per gateway address and the session), so notices still reach it.
"""
import random
import select
import socket
import struct
import threading

from . import gatewaywire as wire
from .base import CommandError, UdpPeer, log, udp_socket

HOSTS = ["127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"]
REDIRECT_INDEX = 3
DEFAULT_USER_ID = 10001
DEFAULT_TICKET = 1234567

DEFAULT_USER_INFO = {
    "name": "tester", "photo": 3, "sex": 1, "online_time": 3600, "birth_year": 1990,
    "birth_month": 5, "birth_day": 17, "country": 86, "province": "浙江",
    "city": "杭州", "introduction": "hello there", "mood": "fine", "blood_type": "O",
}
DEFAULT_VALUES = {"value_sum": 1500, "items": [
    {"service_type": 1, "level": 3, "grow": 700}, {"service_type": 2, "level": 5, "grow": 800}]}
DEFAULT_ROOMS = {"result": 1, "rooms": [{"name": "Room One", "id": 1001},
                                        {"name": "Room Two", "id": 1002}]}

ANSWERED_TYPES = (102, 500, 605, 603, 801, 903, 901)
MODES = ("reply", "ack", "none")
UNKNOWN_TYPE = 7777

SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
STAMP_SPACE = socket.CMSG_SPACE(16)


def _arrival_stamp(ancillary):
    """The kernel's receive time (seconds, nanoseconds); only ever compared, never measured."""
    for level, kind, data in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(data) >= 16:
            return struct.unpack("qq", data[:16])
    return (0, 0)


def _int(args, name, default, low, high):
    value = args.get(name, default)
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise CommandError(f"{name} must be an integer from {low} to {high}, not {value!r}")
    return value


def _only(args, allowed):
    unknown = set(args) - set(allowed)
    if unknown:
        raise CommandError(f"unknown arguments {sorted(unknown)}")


def _payload(message_type, fields):
    try:
        return wire.encode_message(message_type, fields)
    except wire.WireError as error:
        raise CommandError(f"message {message_type}: {error}") from None


def _numeric_user_id(name):
    if name and name.isascii() and name.isdigit():
        value = int(name)
        if value < 1 << 63:
            return value
    return DEFAULT_USER_ID


class GatewayPeer(UdpPeer):
    name = "gateway"

    def __init__(self, ports=None):
        super().__init__(hosts=HOSTS, ports=ports)
        self.codec = wire.DatagramCodec()
        self.script_lock = threading.Lock()
        self.clients = {}           # index -> last client (ip, port) that sent to it
        self.last_index = None
        self.session = {"user_id": 0, "ticket": 0}
        self._clear_scripts()

    def _clear_scripts(self):
        self.login_queue = []
        self.login_default = {}
        self.user_info = None       # None: the account book answers
        self.values = None
        self.rooms = None
        self.change = None
        self.store_kinds = None
        self.rules = {}
        self.silent = set()
        self.notice_sequence = 0

    def on_reset(self):
        with self.script_lock:
            self._clear_scripts()

    # sockets ------------------------------------------------------------------------------
    def start(self):
        self._wake_reader, self._wake_writer = socket.socketpair()
        for sock in self._bind():
            sock.setblocking(False)
            sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
            self.sockets.append(sock)
        self.spawn(self._receive_all, name=f"{self.name}-udp")

    def _receive_all(self):
        """One thread for all addresses, so the log keeps the order across them too.

        Each round drains every socket until a whole pass finds nothing, then handles the
        round's datagrams in the order the kernel stamped them on arrival. Anything that
        arrives after the last empty pass is later than all of them."""
        while not self.stopping.is_set():
            try:
                ready, _, _ = select.select(self.sockets + [self._wake_reader], [], [], 0.2)
            except (OSError, ValueError):
                return
            if not ready or self.stopping.is_set():
                continue
            arrived = []
            while True:
                count = len(arrived)
                for index, sock in enumerate(self.sockets):
                    while True:
                        try:
                            data, ancillary, _, source = sock.recvmsg(65536, STAMP_SPACE)
                        except BlockingIOError:
                            break
                        except OSError:
                            return
                        arrived.append((_arrival_stamp(ancillary), len(arrived), index, sock,
                                        data, source))
                if len(arrived) == count:
                    break
            for _, _, index, sock, data, source in sorted(arrived):
                try:
                    self.handle(index, sock, data, source)
                except Exception as error:
                    log(self.name, f"datagram from {source} dropped: {error!r}")

    def stop(self):
        super().stop()
        self._wake_writer.send(b"\0")

    def join(self, timeout=2.0):
        super().join(timeout)
        self._wake_reader.close()
        self._wake_writer.close()

    def _bind(self):
        if any(self.ports):
            return [udp_socket(host, port) for host, port in zip(self.hosts, self.ports)]
        for _ in range(50):
            first = udp_socket(self.hosts[0], 0)
            port = first.getsockname()[1]
            bound = [first]
            try:
                for host in self.hosts[1:]:
                    bound.append(udp_socket(host, port))
                return bound
            except OSError:
                for sock in bound:
                    sock.close()
        log(self.name, "no port free on every address; each address gets its own")
        return [udp_socket(host, 0) for host in self.hosts]

    def _port(self, index):
        return self.sockets[index].getsockname()[1]

    def _send(self, index, data, to, what, datagram=None):
        # logged first: whatever the client has received is already in the log
        fields = {"type": None, "sequence": None, "pack_kind": None}
        if datagram is not None:
            fields = {"type": datagram.message_type() if what != "ack" else None,
                      "sequence": datagram.sequence, "pack_kind": datagram.kind}
        self.record("sent", gateway=self.hosts[index], index=index, to=f"{to[0]}:{to[1]}",
                    what=what, hex=data.hex(), **fields)
        self.sockets[index].sendto(data, to)

    # receiving ----------------------------------------------------------------------------
    def handle(self, index, sock, data, source):
        where = {"gateway": self.hosts[index], "index": index, "source": f"{source[0]}:{source[1]}"}
        with self.script_lock:
            self.clients[index] = source
            self.last_index = index
        try:
            datagram = self.codec.decode(data)
        except wire.WireError as error:
            self.record("malformed", **where, error=str(error), hex=data.hex())
            return
        header = {"type": datagram.message_type(), "sequence": datagram.sequence,
                  "pack_kind": datagram.kind, "need_reply": datagram.need_reply,
                  "user_id": datagram.user_id, "trailer": datagram.trailer}
        try:
            self._check_header(datagram)
            message_type, name, fields = wire.decode_message(datagram.payload)
        except wire.WireError as error:
            self.record("malformed", **where, **header, error=str(error), hex=data.hex())
            return

        answered, answers = self._answer(index, datagram, message_type, fields)
        self.record(name, **where, **header, fields=fields, answered=answered, hex=data.hex())
        for what, reply in answers:
            self._send(index, self.codec.encode(reply), source, what, reply)

    @staticmethod
    def _check_header(datagram):
        if datagram.trailer != wire.TRAILER:
            raise wire.WireError(f"trailer {datagram.trailer}, not {wire.TRAILER}")
        if datagram.lead != 0:
            raise wire.WireError(f"lead byte {datagram.lead}, not 0")
        if datagram.kind != wire.KIND_REQUEST:
            raise wire.WireError(f"kind {datagram.kind} on a client datagram")

    def _answer(self, index, request, message_type, fields):
        """(what the log calls the answer, [(what, datagram), ...] to send)."""
        if not request.need_reply:
            return "untracked", []
        if message_type not in ANSWERED_TYPES:
            return "none", []
        with self.script_lock:
            if self.hosts[index] in self.silent:
                return "silent", []
            rule = self.rules.get(message_type) or self.rules.get("all") or {}
            mode, copies = rule.get("mode", "reply"), rule.get("copies", 1)
            if mode == "none":
                return "none", []
            if mode == "ack":
                ack = wire.Datagram(b"", request.sequence, wire.KIND_ACK, 0, request.user_id)
                return "ack", [("ack", ack)] * copies
            kind, payload = self._reply_payload(message_type, fields)
        reply = wire.Datagram(payload, request.sequence, kind, 0, request.user_id)
        return "reply", [("reply", reply)] * copies

    def _reply_payload(self, message_type, fields):
        """(kind, payload) of the reply; called with the script lock held."""
        if message_type == 102:
            return self._login_answer(fields)
        if message_type == 500:
            return wire.KIND_REPLY, wire.encode_message(501)
        if message_type == 605:
            info = self.user_info
            if info is None:
                account = self.book.get(fields["user_id"])
                info = account.info() if account else dict(DEFAULT_USER_INFO)
            return wire.KIND_REPLY, wire.encode_message(606, {"user_id": fields["user_id"], **info})
        if message_type == 603:
            values = self.values
            if values is None:
                account = self.book.get(fields["user_id"])
                values = ({"value_sum": max(0, min(account.balance, 0xFFFFFFFF)), "items": account.levels}
                          if account else dict(DEFAULT_VALUES))
            return wire.KIND_REPLY, wire.encode_message(604, {"user_id": fields["user_id"], **values})
        if message_type == 801:
            rooms = self.rooms
            if rooms is None:
                rooms = {"result": 1, "rooms": [{"name": name[:19], "id": room_id} for room_id, name in
                                                self.book.saved_rooms(fields["user_id"])]}
            return wire.KIND_REPLY, wire.encode_message(802, rooms)
        if message_type == 903:
            items = fields["items"]
            change = self.change
            if change is None:
                kept = [self.book.change(fields["user_id"], item["option"], item["value"]) for item in items]
                change = {"result": 1 if all(kept) else 0}
            change = {"user_id": fields["user_id"], "option": items[0]["option"] if items else 0, **change}
            return wire.KIND_REPLY, wire.encode_message(902, change)
        answer = dict(fields)
        if self.store_kinds is not None:
            answer["kind"] = self.store_kinds.get(fields["kind"], fields["kind"])
        else:
            answer["kind"] = self.book.store_room(fields["user_id"], fields["kind"], fields["room_id"],
                                                  fields["room_name"])
        return wire.KIND_REPLY, wire.encode_message(901, answer)

    def _login_answer(self, fields):
        answer = dict(self.login_queue.pop(0) if self.login_queue else self.login_default)
        kind = answer.pop("kind", wire.KIND_REPLY)
        if answer.pop("redirect", False):
            return kind, wire.encode_message(1, answer)
        account = self.book.for_login(fields["user_name"])
        result = {"result": 1, "user_id": account.id if account else _numeric_user_id(fields["user_name"]),
                  "ticket": DEFAULT_TICKET, **answer}
        if result["result"] == 1:
            self.session = {"user_id": result["user_id"], "ticket": result["ticket"]}
        return kind, wire.encode_message(103, result)

    # commands: scripted answers -----------------------------------------------------------
    def cmd_login(self, args):
        _only(args, ("result", "user_id", "ticket", "reason", "new_user", "kind", "always"))
        answer = {k: v for k, v in args.items() if k != "always"}
        answer["kind"] = _int(args, "kind", wire.KIND_REPLY, 0, 255)
        _payload(103, {k: v for k, v in answer.items() if k != "kind"})
        with self.script_lock:
            if args.get("always"):
                self.login_default = answer
            else:
                self.login_queue.append(answer)
            return {"queued": len(self.login_queue)}

    def cmd_redirect(self, args):
        _only(args, ("host", "port", "reserved", "reserved_byte", "kind"))
        answer = {"redirect": True, "kind": _int(args, "kind", wire.KIND_REPLY, 0, 255),
                  "reserved": args.get("reserved", 0),
                  "reserved_byte": args.get("reserved_byte", 0),
                  "address": args.get("host", HOSTS[REDIRECT_INDEX]),
                  "port": args.get("port", self._port(REDIRECT_INDEX))}
        _payload(1, {k: v for k, v in answer.items() if k not in ("redirect", "kind")})
        with self.script_lock:
            self.login_queue.append(answer)
            return {"queued": len(self.login_queue), "host": answer["address"],
                    "port": answer["port"]}

    def _set_fields(self, attribute, message_type, args):
        _payload(message_type, args)
        with self.script_lock:
            setattr(self, attribute, dict(args))
        return {"ok": True}

    def cmd_user_info(self, args):
        return self._set_fields("user_info", 606, args)

    def cmd_values(self, args):
        return self._set_fields("values", 604, args)

    def cmd_rooms(self, args):
        return self._set_fields("rooms", 802, args)

    def cmd_change(self, args):
        _only(args, ("result", "option"))
        return self._set_fields("change", 902, {"result": 1, **args})

    def cmd_store(self, args):
        _only(args, ("kinds",))
        kinds = args.get("kinds", {})
        try:
            mapping = {_int({"k": int(k)}, "k", 0, 0, 255): _int({"v": v}, "v", 0, 0, 255)
                       for k, v in kinds.items()}
        except (AttributeError, TypeError, ValueError):
            raise CommandError("kinds must map request kinds to answer kinds (0..255)") from None
        with self.script_lock:
            self.store_kinds = mapping
        return {"kinds": {str(k): v for k, v in mapping.items()}}

    def cmd_answer(self, args):
        _only(args, ("type", "mode", "copies"))
        message_type = args.get("type")
        if message_type != "all" and message_type not in ANSWERED_TYPES:
            raise CommandError(f"type must be one of {list(ANSWERED_TYPES)} or \"all\"")
        mode = args.get("mode", "reply")
        if mode not in MODES:
            raise CommandError(f"mode must be one of {list(MODES)}")
        copies = _int(args, "copies", 1, 1, 100)
        with self.script_lock:
            if mode == "reply" and copies == 1:
                self.rules.pop(message_type, None)
            else:
                self.rules[message_type] = {"mode": mode, "copies": copies}
            return {"rules": {str(k): v for k, v in self.rules.items()}}

    def cmd_silence(self, args):
        _only(args, ("hosts",))
        hosts = args.get("hosts", [])
        if not isinstance(hosts, list) or any(host not in HOSTS for host in hosts):
            raise CommandError(f"hosts must be a list drawn from {HOSTS}")
        with self.script_lock:
            self.silent = set(hosts)
        return {"silent": sorted(hosts)}

    # commands: gateway-initiated datagrams ------------------------------------------------
    DELIVERY = ("host", "to")

    def _route(self, args):
        """(index, client address) for a datagram the gateway starts."""
        with self.script_lock:
            if "host" in args:
                if args["host"] not in HOSTS:
                    raise CommandError(f"host must be one of {HOSTS}")
                index = HOSTS.index(args["host"])
            elif self.last_index is not None:
                index = self.last_index
            else:
                raise CommandError("no client has sent anything yet: give host and to")
            to = self.clients.get(index) or self.clients.get(self.last_index)
        if "to" in args:
            try:
                host, port = args["to"].rsplit(":", 1)
                to = (socket.gethostbyname(host), int(port))
            except (AttributeError, ValueError, OSError):
                raise CommandError(f"to must be \"ip:port\", not {args['to']!r}") from None
        if to is None:
            raise CommandError("no client known: give to")
        return index, to

    def _next_sequence(self):
        with self.script_lock:
            self.notice_sequence = self.notice_sequence % 0xFFFF + 1
            return self.notice_sequence

    def _send_notice(self, args, payload):
        index, to = self._route(args)
        with self.script_lock:
            user_id = self.session["user_id"]
        sequence = _int(args, "sequence", 0, 0, 0xFFFF) if "sequence" in args else None
        datagram = wire.Datagram(
            payload,
            sequence if sequence is not None else self._next_sequence(),
            _int(args, "kind", 0, 0, 255), _int(args, "need_reply", 0, 0, 255),
            _int(args, "user_id", user_id, -(1 << 63), (1 << 63) - 1),
            trailer=_int(args, "trailer", wire.TRAILER, 0, 0xFFFFFFFF))
        data = self.codec.encode(datagram)
        for _ in range(_int(args, "copies", 1, 1, 100)):
            self._send(index, data, to, "notice", datagram)
        return {"hex": data.hex(), "sequence": datagram.sequence}

    def cmd_notice(self, args):
        _only(args, ("type", "fields", "payload_hex", "kind", "sequence", "user_id", "need_reply",
                     "trailer", "copies") + self.DELIVERY)
        if "payload_hex" in args:
            try:
                payload = bytes.fromhex(args["payload_hex"])
            except (TypeError, ValueError):
                raise CommandError("payload_hex must be hexadecimal") from None
        else:
            payload = _payload(_int(args, "type", None, 0, 0xFFFF), args.get("fields", {}))
        return self._send_notice(args, payload)

    def cmd_status(self, args):
        _only(args, ("flag", "status", "user_id", "ticket", "kind", "sequence", "need_reply",
                     "trailer", "copies") + self.DELIVERY)
        with self.script_lock:
            session = dict(self.session)
        fields = {"user_id": args.get("user_id", session["user_id"]),
                  "status": args.get("status", 0), "flag": _int(args, "flag", None, 0, 255),
                  "ticket": args.get("ticket", session["ticket"])}
        delivery = {k: v for k, v in args.items() if k not in fields}
        return self._send_notice(delivery, _payload(401, fields))

    def cmd_malformed(self, args):
        _only(args, ("shape", "size", "hex") + self.DELIVERY)
        if "hex" in args:
            try:
                data = bytes.fromhex(args["hex"])
            except (TypeError, ValueError):
                raise CommandError("hex must be hexadecimal") from None
        else:
            data = self.malformed(args.get("shape"), _int(args, "size", 4096, 64, 65507))
        index, to = self._route(args)
        self._send(index, data, to, "malformed")
        return {"hex": data.hex()}

    # broken datagrams ---------------------------------------------------------------------
    SHAPES = ("short", "outer_length_over", "empty_packet", "unaligned_packet",
              "declared_length_over", "body_short", "payload_length_over", "oversize",
              "garbage", "truncated_message", "long_text", "unknown_type")

    def malformed(self, shape, size=4096):
        """The bytes of one broken datagram of the named shape."""
        with self.script_lock:
            session = dict(self.session)
        cipher = self.codec.cipher
        logout = wire.encode_message(401, {"user_id": session["user_id"], "status": 0, "flag": 0,
                                           "ticket": session["ticket"]})

        def notice(payload):
            return wire.Datagram(payload, 0xFFFF, 0, 0, session["user_id"])

        def frame(packet, trailer=wire.TRAILER):
            return struct.pack("<H", len(packet) + 4) + packet + struct.pack("<I", trailer)

        if shape == "short":
            return b"\x05"
        if shape == "outer_length_over":
            data = self.codec.encode(notice(logout))
            return struct.pack("<H", len(data) - 2 + 8) + data[2:]
        if shape == "empty_packet":
            return frame(b"")
        if shape == "unaligned_packet":
            return frame(cipher.encrypt_packet(notice(logout).body())[:12])
        if shape == "declared_length_over":
            return frame(cipher.encrypt_blocks(struct.pack("<H", 200) + bytes(14)))
        if shape == "body_short":
            return frame(cipher.encrypt_packet(notice(logout).body()[:10]))
        if shape == "payload_length_over":
            body = bytearray(notice(logout).body())
            struct.pack_into("<H", body, 1, len(logout) + 20)
            return frame(cipher.encrypt_packet(bytes(body)))
        if shape == "oversize":
            packet = (size - 6) // 8 * 8        # outer length and trailer take 6 bytes
            padding = max(0, packet - 2 - wire.BODY_OVERHEAD - len(logout))
            return self.codec.encode(notice(logout + bytes(padding)))
        if shape == "garbage":
            noise = random.Random(7).randbytes(62)
            return struct.pack("<H", len(noise)) + noise
        if shape == "truncated_message":
            return self.codec.encode(notice(logout[:-4]))
        if shape == "long_text":
            info = {"user_id": session["user_id"], **DEFAULT_USER_INFO}
            payload = bytearray(wire.encode_message(606, info))
            name = info["name"].encode()
            at = 2 + 8
            long_name = b"x" * 21
            payload[at:at + 2 + len(name)] = struct.pack("<H", len(long_name)) + long_name
            return self.codec.encode(notice(bytes(payload)))
        if shape == "unknown_type":
            return self.codec.encode(notice(struct.pack("<HI", UNKNOWN_TYPE, 1)))
        raise CommandError(f"shape must be one of {list(self.SHAPES)}")
