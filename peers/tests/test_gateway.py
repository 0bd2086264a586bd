import hashlib
import socket
import struct
import time
import unittest

from peers import gatewaywire as wire
from peers.base import CommandError
from peers.gateway import GatewayPeer

from .support import ServiceProcess

HOSTS = ["127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"]


def login_fields(name="12345", password="secret"):
    digest = hashlib.md5(password.encode()).hexdigest()[:24]
    return {"user_name": name, "format": 24, "password_digest": digest, "device": "dev-1",
            "version": "3.0.814.0", "reserved": "", "channel": "7,9",
            "anonymous": int(not name and not password), "value": 12, "devices": ["dev-1"] * 5}


class Client:
    """A bare account client: one UDP socket, requests to any of the gateway addresses.
    What it reads comes from those addresses only: its port was some other socket's a
    moment ago, and a stream sent there may still be arriving."""

    TIMEOUT = 3.0

    def __init__(self, addresses):
        self.addresses = [(a["host"], a["port"]) for a in addresses]
        self.codec = wire.DatagramCodec()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sequence = 100
        self.strangers = 0      # datagrams dropped for their sender

    def close(self):
        self.sock.close()

    def send(self, index, message_type, fields=None, need_reply=1, user_id=0, sequence=None):
        if sequence is None:
            self.sequence += 1
            sequence = self.sequence
        datagram = wire.Datagram(wire.encode_message(message_type, fields), sequence,
                                 wire.KIND_REQUEST, need_reply, user_id)
        self.send_raw(index, self.codec.encode(datagram))
        return sequence

    def send_raw(self, index, data):
        self.sock.sendto(data, self.addresses[index])

    def receive_raw(self):
        """(bytes, source) of the next datagram from a gateway address; socket.timeout when
        none comes within TIMEOUT seconds."""
        deadline = time.monotonic() + self.TIMEOUT
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise socket.timeout("no datagram from the gateway")
            self.sock.settimeout(left)
            data, source = self.sock.recvfrom(65536)
            if source in self.addresses:
                return data, source
            self.strangers += 1

    def receive(self):
        """(source, datagram, decoded message or None for an empty payload)."""
        data, source = self.receive_raw()
        datagram = self.codec.decode(data)
        message = wire.decode_message(datagram.payload) if datagram.payload else None
        return source, datagram, message


class GatewayTestBase(unittest.TestCase):
    def setUp(self):
        self.peer = GatewayPeer()
        self.peer.start()
        self.client = Client(self.peer.addresses())

    def tearDown(self):
        self.client.close()
        self.peer.stop()
        self.peer.join()

    def command(self, command, **args):
        return self.peer.command(command, args)

    def log(self, kind=None):
        return [e for e in self.peer.received() if kind is None or e["kind"] == kind]

    def wait_log(self, count, kind=None):
        deadline = time.monotonic() + 3
        while len(self.log(kind)) < count and time.monotonic() < deadline:
            time.sleep(0.005)
        entries = self.log(kind)
        self.assertGreaterEqual(len(entries), count, self.peer.received())
        return entries

    def exchange(self, index, message_type, fields=None, **extra):
        sequence = self.client.send(index, message_type, fields, **extra)
        source, datagram, message = self.client.receive()
        self.assertEqual(source, self.client.addresses[index])
        self.assertEqual(datagram.sequence, sequence)
        return datagram, message

    def login(self, index=0, name="12345"):
        return self.exchange(index, 102, login_fields(name))


class AddressTest(GatewayTestBase):
    def test_four_addresses_share_one_port(self):
        addresses = self.peer.addresses()
        self.assertEqual([a["host"] for a in addresses], HOSTS)
        self.assertEqual(len({a["port"] for a in addresses}), 1)

    def test_arrival_order_holds_across_addresses(self):
        self.command("silence", hosts=HOSTS)
        # One datagram at a time: datagrams waiting on several sockets at once have no
        # order between them.
        sent = [(sequence, HOSTS[sequence % 4]) for sequence in range(1, 41)]
        for count, (sequence, host) in enumerate(sent, 1):
            self.client.send(HOSTS.index(host), 500, {"user_id": 1}, sequence=sequence)
            self.wait_log(count, "heartbeat")
        logged = self.log("heartbeat")
        self.assertEqual([(e["sequence"], e["gateway"]) for e in logged], sent)

    def test_the_client_reads_past_datagrams_from_other_senders(self):
        # A media packet still streamed to the port the client now holds, from a host of
        # the gateway's own and from another.
        rtp = bytes.fromhex("909d") + bytes(972)
        for host in ("127.0.0.2", "127.0.0.5"):
            stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(stranger.close)
            stranger.bind((host, 0))
            stranger.sendto(rtp, self.client.sock.getsockname())
        _, (_, _, result) = self.login(index=1)
        self.assertEqual(result["result"], 1)
        self.assertEqual(self.client.strangers, 2)


class AccountBookTest(GatewayTestBase):
    """The gateway answers from the service's account book."""

    def test_a_profile_change_is_served_back(self):
        _, (_, _, result) = self.login(name="12345")
        self.assertEqual(result["user_id"], 12345)
        changes = [{"option": 2, "value": "新名字"}, {"option": 11, "value": "签名"}, {"option": 5, "value": "1999-2-3"},
                   {"option": 3, "value": "女"}, {"option": 9, "value": "四川"}, {"option": 10, "value": "成都"}]
        self.exchange(0, 903, {"user_id": 12345, "ticket": 5, "items": changes, "final": 8}, user_id=12345)
        _, (_, _, info) = self.exchange(1, 605, {"user_id": 12345, "ticket": 5}, user_id=12345)
        self.assertEqual((info["name"], info["introduction"], info["birth_year"], info["birth_month"],
                          info["birth_day"], info["sex"], info["province"], info["city"]),
                         ("新名字", "签名", 1999, 2, 3, 1, "四川", "成都"))

    def test_a_value_the_user_information_cannot_carry_is_refused(self):
        _, (_, _, before) = self.exchange(1, 605, {"user_id": 12345, "ticket": 5}, user_id=12345)
        cases = [(2, "名" * 11), (9, "x" * 21), (10, "城" * 11), (13, "AB" * 11),
                 (1, "70000"), (1, "²"), (1, "-1"), (3, "256"), (3, "²"), (3, "abc"), (8, "300"), (8, ""),
                 (5, "65536-1-1"), (5, "1990-256-1"), (5, "1990-1-²"), (5, "1990-1"), (5, "1990-1-1-1")]
        for option, value in cases:
            with self.subTest(option=option, value=value):
                items = [{"option": option, "value": value}]
                _, (_, _, reply) = self.exchange(0, 903, {"user_id": 12345, "ticket": 5, "items": items, "final": 8},
                                                 user_id=12345)
                self.assertEqual((reply["result"], reply["option"]), (0, option))
                _, (_, _, info) = self.exchange(1, 605, {"user_id": 12345, "ticket": 5}, user_id=12345)
                self.assertEqual(info, before, "the profile stays as it was and is still served")

    def test_a_registered_name_logs_in_to_its_account(self):
        user_id = self.peer.book.register("newcomer", "Newbie", "pw")
        _, (_, _, result) = self.login(name="newcomer")
        self.assertEqual(result["user_id"], user_id)
        _, (_, _, info) = self.exchange(1, 605, {"user_id": user_id, "ticket": 5}, user_id=user_id)
        self.assertEqual(info["name"], "Newbie")
        _, (_, _, result) = self.login(name=str(user_id))
        self.assertEqual(result["user_id"], user_id, "its number reaches it too")

    def test_a_name_of_digits_logs_in_to_that_number_when_an_id_holds_it(self):
        for name, user_id in (("7", 7), ("123456789012345678", 123456789012345678),
                              ("9223372036854775807", 9223372036854775807), ("9223372036854775808", 10001),
                              ("12345678901234567890", 10001), ("１２", 10001)):
            with self.subTest(name=name):
                _, (_, _, result) = self.login(name=name)
                self.assertEqual(result["user_id"], user_id)

    def test_the_balance_is_the_accounts(self):
        self.peer.book.credit(12345, 8820, "test")
        _, (_, _, values) = self.exchange(1, 603, {"user_id": 12345, "ticket": 5}, user_id=12345)
        self.assertEqual(values["value_sum"], 1500 + 8820)

    def test_saved_rooms_come_back_and_a_removal_is_answered_twelve(self):
        stored = {"ticket": 5, "user_id": 12345, "kind": 1, "room_id": 10003, "room_name": "Music Lounge"}
        _, (_, _, answer) = self.exchange(0, 901, stored, user_id=12345)
        self.assertEqual(answer["kind"], 11)
        _, (_, _, rooms) = self.exchange(0, 801, {"ticket": 5, "user_id": 12345}, user_id=12345)
        self.assertEqual(rooms["rooms"], [{"name": "Music Lounge", "id": 10003}])
        _, (_, _, answer) = self.exchange(0, 901, dict(stored, kind=2), user_id=12345)
        self.assertEqual(answer["kind"], 12)
        _, (_, _, rooms) = self.exchange(0, 801, {"ticket": 5, "user_id": 12345}, user_id=12345)
        self.assertEqual(rooms["rooms"], [])


class DefaultAnswerTest(GatewayTestBase):
    def test_every_request_gets_its_reply_from_the_address_it_went_to(self):
        info = {"user_id": 77, "name": "tester", "photo": 3, "sex": 1, "online_time": 3600,
                "birth_year": 1990, "birth_month": 5, "birth_day": 17, "country": 86,
                "province": "浙江", "city": "杭州", "introduction": "hello there",
                "mood": "fine", "blood_type": "O"}
        store = {"ticket": 5, "user_id": 12345, "kind": 1, "room_id": 88,
                 "room_name": "我的房间"}
        cases = [
            (0, 102, login_fields("12345"), 103,
             {"result": 1, "user_id": 12345, "ticket": 1234567, "reason": "", "new_user": 0}),
            (1, 102, login_fields("abc12"), 103,
             {"result": 1, "user_id": 10001, "ticket": 1234567, "reason": "", "new_user": 0}),
            (2, 500, {"user_id": 12345, "ticket": 5}, 501, {}),
            (0, 605, {"user_id": 77, "ticket": 5}, 606, info),
            (1, 603, {"user_id": 78, "ticket": 5}, 604,
             {"user_id": 78, "value_sum": 1500,
              "items": [{"service_type": 1, "level": 3, "grow": 700},
                        {"service_type": 2, "level": 5, "grow": 800}]}),
            (3, 903, {"user_id": 12345, "ticket": 5, "final": 8,
                      "items": [{"option": 4, "value": "x"}, {"option": 6, "value": "y"}]},
             902, {"user_id": 12345, "result": 1, "option": 4}),
            (0, 901, store, 901, dict(store, kind=11)),
            (2, 801, {"ticket": 5, "user_id": 12345}, 802,
             {"result": 1, "rooms": [{"name": "我的房间", "id": 88}]}),
        ]
        for index, request_type, fields, reply_type, reply in cases:
            with self.subTest(request=request_type, index=index):
                datagram, message = self.exchange(index, request_type, fields, user_id=12345)
                self.assertEqual((datagram.kind, datagram.need_reply, datagram.user_id),
                                 (wire.KIND_REPLY, 0, 12345))
                self.assertEqual(message[0], reply_type)
                self.assertEqual(message[2], reply)

    def test_requests_are_logged_decoded_in_order(self):
        sequence = self.client.send(2, 102, login_fields("12345"), user_id=0)
        self.client.receive()
        self.client.send(1, 500, {"user_id": 12345, "ticket": 1234567}, user_id=12345)
        self.client.receive()
        login, sent, heartbeat, _ = self.wait_log(4)
        self.assertEqual((login["kind"], login["gateway"], login["index"], login["type"],
                          login["sequence"], login["pack_kind"], login["need_reply"],
                          login["user_id"], login["trailer"], login["answered"]),
                         ("login", "127.0.0.3", 2, 102, sequence, 0, 1, 0, 101010, "reply"))
        self.assertEqual(login["fields"], login_fields("12345"))
        port = self.client.sock.getsockname()[1]
        self.assertEqual(login["source"], f"127.0.0.1:{port}")
        self.assertEqual(wire.DatagramCodec().decode(bytes.fromhex(login["hex"])).sequence,
                         sequence)
        self.assertEqual((sent["kind"], sent["what"], sent["type"], sent["sequence"],
                          sent["gateway"], sent["to"]),
                         ("sent", "reply", 103, sequence, "127.0.0.3", f"127.0.0.1:{port}"))
        self.assertEqual((heartbeat["kind"], heartbeat["gateway"], heartbeat["fields"]),
                         ("heartbeat", "127.0.0.2", {"user_id": 12345, "ticket": 1234567}))

    def test_untracked_status_change_is_logged_and_not_answered(self):
        self.client.send(0, 401, {"user_id": 5, "status": 2, "flag": 0, "ticket": 9},
                         need_reply=0)
        # the next answered request on the same address is the first thing to come back
        sequence = self.client.send(0, 500, {"user_id": 5, "ticket": 9})
        self.assertEqual(self.client.receive()[1].sequence, sequence)
        status = self.log("change_status")[0]
        self.assertEqual((status["answered"], status["fields"]["flag"]), ("untracked", 0))


class ScriptedAnswerTest(GatewayTestBase):
    def test_queued_login_answers_then_the_default(self):
        self.command("login", result=0, reason="wrong password", user_id=0)
        self.command("login", result=3, reason="locked")
        results = [self.login()[1][2] for _ in range(3)]
        self.assertEqual([(r["result"], r["reason"]) for r in results],
                         [(0, "wrong password"), (3, "locked"), (1, "")])

    def test_default_login_answer_can_be_replaced(self):
        self.command("login", always=True, user_id=555, ticket=-1, new_user=1)
        for _ in range(2):
            result = self.login(name="abc")[1][2]
            self.assertEqual((result["user_id"], result["ticket"], result["new_user"]),
                             (555, 0xFFFFFFFF, 1))

    def test_store_answers_take_the_scripted_kind_per_request_kind(self):
        self.command("store", kinds={"1": 11, "2": 12})
        for kind, answered in ((1, 11), (2, 12), (3, 3)):
            with self.subTest(kind=kind):
                fields = {"ticket": 5, "user_id": 9, "kind": kind, "room_id": 88, "room_name": "r"}
                self.assertEqual(self.exchange(0, 901, fields)[1][2], {**fields, "kind": answered})
        with self.assertRaises(CommandError):
            self.command("store", kinds={"x": 1})

    def test_redirect_answers_the_login_and_the_fourth_address_serves_the_next(self):
        self.command("redirect")
        datagram, message = self.login(index=1)
        port = self.peer.addresses()[3]["port"]
        self.assertEqual((datagram.kind, message[0]), (wire.KIND_REPLY, 1))
        self.assertEqual(message[2], {"reserved": 0, "reserved_byte": 0, "address": "127.0.0.4",
                                      "port": port})
        self.assertEqual(self.login(index=3)[1][2]["result"], 1)

    def test_scripted_fields(self):
        self.command("user_info", name="小明", city="杭州", photo=9)
        self.command("values", value_sum=0, items=[])
        self.command("rooms", result=0, rooms=[])
        self.command("change", result=0, option=7)
        cases = [(605, {"user_id": 3, "ticket": 1},
                  {"user_id": 3, "name": "小明", "city": "杭州", "photo": 9}),
                 (603, {"user_id": 4}, {"user_id": 4, "value_sum": 0, "items": []}),
                 (801, {}, {"result": 0, "rooms": []}),
                 (903, {"items": [{"option": 1, "value": "v"}], "final": 8},
                  {"user_id": 0, "result": 0, "option": 7})]
        for request_type, fields, expected in cases:
            with self.subTest(request=request_type):
                reply = self.exchange(0, request_type, fields)[1][2]
                self.assertEqual({k: reply[k] for k in expected}, expected)

    def test_profile_changes_are_logged_decoded_and_refusals_follow_the_script(self):
        cases = [(1, [{"option": 2, "value": "小李"}], 1),
                 (0, [{"option": 9, "value": "江苏"}], 0),
                 (1, [{"option": 10, "value": "无锡"}], 1)]
        for result, items, expected in cases:
            with self.subTest(items=items):
                self.command("change", result=result)
                reply = self.exchange(0, 903, {"user_id": 5, "ticket": 1, "items": items, "final": 8})[1][2]
                self.assertEqual((reply["result"], reply["option"]), (expected, items[0]["option"]))
        logged = [entry["fields"]["items"] for entry in self.log("change_self_info")]
        self.assertEqual(logged, [items for _, items, _ in cases])

    def test_answer_modes_and_copies(self):
        self.command("answer", type=605, mode="ack")
        self.command("answer", type=603, copies=2)
        self.command("answer", type="all", mode="none")
        ack_sequence = self.client.send(0, 605, {"user_id": 1})
        _, ack, message = self.client.receive()
        self.assertEqual((ack.sequence, ack.kind, ack.payload, message),
                         (ack_sequence, wire.KIND_ACK, b"", None))
        self.client.send(0, 500, {"user_id": 1})          # silenced by the "all" rule
        values_sequence = self.client.send(0, 603, {"user_id": 1})
        first = self.client.receive_raw()[0]
        second = self.client.receive_raw()[0]
        self.assertEqual(first, second)
        self.assertEqual(self.client.codec.decode(first).sequence, values_sequence)
        self.assertEqual([e["answered"] for e in self.wait_log(3) if e["kind"] != "sent"],
                         ["ack", "none", "reply"])
        self.command("answer", type="all")
        self.assertEqual(self.exchange(0, 500, {"user_id": 1})[1][0], 501)

    def test_silence_is_per_address(self):
        self.command("silence", hosts=["127.0.0.1", "127.0.0.2"])
        self.client.send(0, 102, login_fields())
        self.client.send(1, 102, login_fields())
        self.assertEqual(self.login(index=2)[1][0], 103)
        logins = self.wait_log(3, "login")
        self.assertEqual([(e["gateway"], e["answered"]) for e in logins],
                         [("127.0.0.1", "silent"), ("127.0.0.2", "silent"),
                          ("127.0.0.3", "reply")])
        self.assertEqual([e["gateway"] for e in self.log("sent")], ["127.0.0.3"])
        self.command("silence", hosts=[])
        self.assertEqual(self.login(index=0)[1][0], 103)

    def test_a_silent_login_does_not_use_up_its_scripted_answer(self):
        self.command("login", result=0)
        self.command("silence", hosts=["127.0.0.1"])
        self.client.send(0, 102, login_fields())
        self.assertEqual(self.login(index=1)[1][2]["result"], 0)

    def test_reset_drops_scripts_and_keeps_the_client(self):
        self.login(index=1)
        self.command("login", result=0)
        self.command("silence", hosts=["127.0.0.2"])
        self.command("answer", type=500, mode="none")
        self.peer.reset()
        self.assertEqual(self.peer.received(), [])
        self.assertEqual(self.login(index=1)[1][2]["result"], 1)
        self.assertEqual(self.exchange(1, 500, {"user_id": 1})[1][0], 501)
        self.peer.reset()
        self.command("status", flag=1)                     # still reaches the client
        self.assertEqual(self.client.receive()[2][2]["user_id"], 12345)

    def test_bad_commands_are_refused(self):
        cases = [("login", {"result": 256}), ("login", {"reason": "x" * 256}),
                 ("login", {"bogus": 1}), ("redirect", {"host": "127.0.0"}),
                 ("user_info", {"name": "x" * 21}), ("rooms", {"rooms": [{"name": 5}]}),
                 ("change", {"result": -200}), ("answer", {"type": 401}),
                 ("answer", {"type": 500, "mode": "maybe"}), ("answer", {"type": 500, "copies": 0}),
                 ("silence", {"hosts": ["10.0.0.1"]}), ("notice", {"type": 4242}),
                 ("notice", {"type": 401, "fields": {"flag": 300}}),
                 ("status", {}), ("malformed", {"shape": "nonsense"}),
                 ("malformed", {"hex": "zz"})]
        self.login()
        for name, args in cases:
            with self.subTest(command=name, args=args), self.assertRaises(CommandError):
                self.peer.command(name, args)


class NoticeTest(GatewayTestBase):
    def test_notices_need_a_known_client(self):
        with self.assertRaises(CommandError):
            self.command("status", flag=0)
        port = self.client.sock.getsockname()[1]
        self.command("status", flag=0, user_id=1, ticket=2, host="127.0.0.2",
                     to=f"127.0.0.1:{port}")
        source, datagram, message = self.client.receive()
        self.assertEqual((source[0], datagram.kind, message[0]), ("127.0.0.2", 0, 401))

    def test_status_notices_follow_the_session(self):
        self.login(index=1)
        for flag in (1, 0):
            self.command("status", flag=flag)
        sequences = []
        for flag in (1, 0):
            source, datagram, message = self.client.receive()
            self.assertEqual(source, self.client.addresses[1])
            self.assertEqual((datagram.kind, datagram.need_reply, datagram.user_id),
                             (0, 0, 12345))
            self.assertEqual(message[2], {"user_id": 12345, "status": 0, "flag": flag,
                                          "ticket": 1234567})
            sequences.append(datagram.sequence)
        self.assertEqual(sequences, [1, 2])

    def test_notice_delivery_options(self):
        self.login(index=0)
        result = self.command("notice", type=606, fields={"user_id": 12345, "name": "n"},
                              host="127.0.0.3", kind=5, sequence=4242, trailer=7, copies=2)
        for _ in range(2):
            data, source = self.client.receive_raw()
            self.assertEqual((source[0], data.hex()), ("127.0.0.3", result["hex"]))
        datagram = self.client.codec.decode(data)
        self.assertEqual((datagram.kind, datagram.sequence, datagram.trailer), (5, 4242, 7))
        self.command("notice", payload_hex="6123ff", user_id=-1)
        decoded = self.client.codec.decode(self.client.receive_raw()[0])
        self.assertEqual((decoded.payload, decoded.user_id, decoded.sequence),
                         (b"\x61\x23\xff", -1, 1))


class MalformedTest(GatewayTestBase):
    def test_broken_client_datagrams_are_logged_and_not_answered(self):
        codec = self.client.codec
        heartbeat = wire.encode_message(500, {"user_id": 1, "ticket": 2})

        def datagram(payload=heartbeat, **fields):
            return codec.encode(wire.Datagram(payload, 7, fields.pop("kind", 0), 1, **fields))

        good = datagram()
        padded = bytearray(codec.cipher.decrypt_blocks(good[2:-4]))
        padded[-1] = 1
        cases = {
            "short": b"\x01",
            "outer length": struct.pack("<H", len(good)) + good[2:],
            "padding": good[:2] + codec.cipher.encrypt_blocks(bytes(padded)) + good[-4:],
            "trailer": datagram(trailer=101011),
            "lead byte": datagram(lead=1),
            "kind": datagram(kind=1),
            "unknown type": datagram(b"\x61\x1e"),
            "short message": datagram(heartbeat[:-1]),
            "bytes after the message": datagram(heartbeat + b"\x00"),
            "text over its limit": datagram(b"\x66\x00" + struct.pack("<H", 51) + b"x" * 51),
        }
        for data in cases.values():
            self.client.send_raw(0, data)
        sequence = self.client.send(0, 500, {"user_id": 1, "ticket": 2})
        self.assertEqual(self.client.receive()[1].sequence, sequence)
        broken = self.wait_log(len(cases), "malformed")
        self.assertEqual([e["hex"] for e in broken], [d.hex() for d in cases.values()])
        by_case = dict(zip(cases, broken))
        for name, entry in by_case.items():
            with self.subTest(name):
                self.assertTrue(entry["error"])
                self.assertEqual(entry["gateway"], "127.0.0.1")
        self.assertEqual(by_case["trailer"]["trailer"], 101011)
        self.assertEqual(by_case["unknown type"]["type"], 7777)
        self.assertEqual(len(self.log("sent")), 1)

    def test_broken_datagrams_sent_to_the_client(self):
        self.login(index=2)
        # how each shape fails for a reader that follows the client's rules
        expectations = {
            "short": "datagram", "outer_length_over": "datagram", "empty_packet": "datagram",
            "unaligned_packet": "datagram", "declared_length_over": "datagram",
            "body_short": "datagram", "payload_length_over": "datagram", "garbage": "datagram",
            "truncated_message": "message", "long_text": "message", "unknown_type": "message",
            "oversize": "size",
        }
        self.assertEqual(set(expectations), set(GatewayPeer.SHAPES))
        for shape, stage in expectations.items():
            with self.subTest(shape):
                sent = bytes.fromhex(self.command("malformed", shape=shape)["hex"])
                data, source = self.client.receive_raw()
                self.assertEqual((data, source[0]), (sent, "127.0.0.3"))
                if stage == "datagram":
                    with self.assertRaises(wire.WireError):
                        self.client.codec.decode(data, strict=False)
                    continue
                datagram = self.client.codec.decode(data)
                self.assertEqual(datagram.user_id, 12345)
                if stage == "message":
                    with self.assertRaises(wire.WireError):
                        wire.decode_message(datagram.payload)
                else:
                    self.assertEqual(len(data), 4094)
                    self.assertEqual(datagram.payload[:2], b"\x91\x01")
        self.assertEqual(len(bytes.fromhex(self.command("malformed", shape="oversize",
                                                        size=12000)["hex"])), 11998)
        self.client.receive_raw()
        self.command("malformed", hex="0102")
        self.assertEqual(self.client.receive_raw()[0], b"\x01\x02")


class ControlChannelTest(unittest.TestCase):
    def test_commands_and_log_over_the_control_channel(self):
        service = ServiceProcess()
        client = Client(service.addresses["gateway"])
        try:
            service.post("/gateway/login", {"result": 0, "reason": "no"})
            client.send(1, 102, login_fields())
            source, datagram, message = client.receive()
            self.assertEqual((source[0], message[2]["result"], message[2]["reason"]),
                             ("127.0.0.2", 0, "no"))
            log = service.get("/received?peer=gateway")
            self.assertEqual([(e["kind"], e["gateway"]) for e in log],
                             [("login", "127.0.0.2"), ("sent", "127.0.0.2")])
            self.assertEqual(log[0]["fields"]["password_digest"],
                             hashlib.md5(b"secret").hexdigest()[:24])
        finally:
            client.close()
            service.stop()


if __name__ == "__main__":
    unittest.main()
