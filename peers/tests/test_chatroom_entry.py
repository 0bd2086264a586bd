import hashlib
import secrets
import socket
import struct
import unittest

from Cryptodome.Cipher import AES

from peers.base import CommandError
from peers.chatroom import ChatRoomPeer
from peers.roomwire import FramingError, RoomCipher, cut_crs_frame, pack_crs_frame
from peers.tests.support import ServiceProcess, next_frame, wait_for

PRIME_128 = 2 ** 128 - 159  # the largest prime below 2^128


def text(value):
    data = value.encode("gb18030")
    return struct.pack("<H", len(data)) + data


def login_body(user_id=42, room_id=7, name="tester", password="secret", device="",
               digest=None):
    """A hall login laid out field by field, with the 17 login properties."""
    if digest is None:
        digest = hashlib.md5(password.encode()).hexdigest()[5:29]
    properties = b"".join(struct.pack("<IIH", key, 1, 0) for key in range(16))
    properties += struct.pack("<II", 16, len(device)) + text(device)
    return (struct.pack("<H", 5372) + text("2.41.390") + struct.pack("<Iq", room_id, user_id)
            + text(name) + struct.pack("<H", 3) + text("") + struct.pack("<Bi", 12, 0)
            + text(digest) + b"\x00" + bytes([17]) + properties)


def key_body(step, material, user_id=42, word_count=4):
    return struct.pack("<HIqII", 5507, step, user_id, word_count, len(material)) + material


def heartbeat_body(user_id=42, room_id=7):
    return struct.pack("<HqI", 5603, user_id, room_id)


class BodyReader:
    """Reads fields the way the client's field serializer lays them out."""

    def __init__(self, body):
        self.data, self.position = body, 0

    def int(self, fmt):
        value = struct.unpack_from("<" + fmt, self.data, self.position)[0]
        self.position += struct.calcsize("<" + fmt)
        return value

    def bytes(self, count):
        value = self.data[self.position:self.position + count]
        self.position += count
        return value

    def text(self):
        return self.bytes(self.int("H")).decode("gb18030")


def parse_login_result(body):
    r = BodyReader(body)
    assert r.int("H") == 5516
    fields = {"token": r.int("I"), "result": r.int("B")}
    r.int("i"), r.int("i")
    fields["reason"] = r.text()
    r.text(), r.int("H")
    fields.update(topic=r.text(), salutatory=r.text(), room_password=r.text())
    r.text()
    fields["room_state"] = r.int("i")
    r.int("B"), r.text()
    fields["room_property"] = r.int("q")
    assert r.position == len(body)
    return fields


def parse_key_answer(body):
    r = BodyReader(body)
    assert r.int("H") == 5508
    step, user_id, _unused, word_count, length = r.int("I"), r.int("q"), r.int("B"), r.int("I"), r.int("I")
    return step, user_id, word_count, r.bytes(length)


class ChatClient:
    """The client side of the chat-room frames: bodies out, envelopes in."""

    def __init__(self, address):
        self.sock = socket.create_connection((address["host"], address["port"]), timeout=5)
        self.cipher = RoomCipher()
        self.sequence = 0
        self.buffer = bytearray()
        self.received_sequences = []

    def close(self):
        self.sock.close()

    def send(self, *bodies):
        frames = []
        for body in bodies:
            frames.append(pack_crs_frame(self.cipher, body, self.sequence))
            self.sequence += 1
        self.sock.sendall(b"".join(frames))

    def payload(self):
        payload, sequence = next_frame(self.sock, self.buffer, lambda buffer: cut_crs_frame(self.cipher, buffer),
                                       "chat-room")
        self.received_sequences.append(sequence)
        return payload

    def body(self):
        payload = self.payload()
        code, _unused, length = struct.unpack_from("<HIH", payload)
        if code != 5326 or length != len(payload) - 8:
            raise AssertionError(f"bad envelope {payload[:8].hex()}")
        return payload[8:]

    def body_of(self, code):
        body = self.body()
        if struct.unpack_from("<H", body)[0] != code:
            raise AssertionError(f"got type {struct.unpack_from('<H', body)[0]}, expected {code}")
        return body

    def raw(self, count):
        data = bytes(self.buffer)
        self.buffer.clear()
        while len(data) < count:
            data += self.sock.recv(65536)
        return data

    def closed_by_server(self):
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True

    def agree(self, user_id=42):
        """Both key-agreement steps; the AES key the client derives."""
        self.send(key_body(1, PRIME_128.to_bytes(16, "little"), user_id))
        step, _user, word_count, material = parse_key_answer(self.body_of(5508))
        assert (step, word_count, len(material)) == (1, 4, 16)
        exponent = 2 + secrets.randbelow(PRIME_128 - 3)
        self.send(key_body(2, pow(5, exponent, PRIME_128).to_bytes(16, "little"), user_id))
        return pow(int.from_bytes(material, "little"), exponent, PRIME_128).to_bytes(16, "little")


class ChatRoomTestCase(unittest.TestCase):
    def setUp(self):
        self.peer = ChatRoomPeer()
        self.peer.start()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.peer.stop()
        self.peer.join()

    def connect(self):
        client = ChatClient(self.peer.addresses()[0])
        self.clients.append(client)
        return client

    def logged_in(self, **login):
        client = self.connect()
        client.send(login_body(**login))
        self.assertEqual(parse_login_result(client.body_of(5516))["result"], 0)
        return client

    def records(self, kind, **match):
        return [e for e in self.peer.received()
                if e["kind"] == kind and all(e.get(k) == v for k, v in match.items())]

    def messages(self, count):
        return wait_for(lambda: len(self.records("message")) >= count and self.records("message"))


class EntryTest(ChatRoomTestCase):
    def test_hall_login_is_decoded_and_answered(self):
        self.peer.command("login", {"token": 77, "topic": "主题", "salutatory": "hi",
                                    "room_password": "pw", "room_state": 3,
                                    "room_property": -5, "password": "secret"})
        client = self.connect()
        client.send(login_body(device="iPhone"))
        self.assertEqual(parse_login_result(client.body_of(5516)),
                         {"token": 77, "result": 0, "reason": "", "topic": "主题", "salutatory": "hi",
                          "room_password": "pw", "room_state": 3, "room_property": -5})
        (login,) = self.records("message", type=5372)
        fields = login["fields"]
        self.assertEqual((fields["user_id"], fields["room_id"], fields["user_name"], fields["product"]),
                         (42, 7, "tester", 12))
        self.assertEqual(fields["property_count"], 17)
        self.assertEqual(fields["properties"][16], {"key": 16, "size": 6, "text": "iPhone"})
        self.assertNotIn("short", login)
        self.assertTrue(self.records("answer", type=5516)[0]["digest_ok"])

    def test_login_with_an_empty_device_text(self):
        client = self.connect()
        client.send(login_body(device=""))
        client.body_of(5516)
        (login,) = self.records("message", type=5372)
        properties = login["fields"]["properties"]
        self.assertEqual(properties[16], {"key": 16, "size": 0, "text": ""})
        self.assertEqual(properties[:16], [{"key": k, "size": 1, "text": ""} for k in range(16)])
        self.assertFalse({"short", "trailing", "oversize"} & set(login))

    def test_wrong_digest_is_reported(self):
        self.peer.command("login", {"password": "secret"})
        client = self.connect()
        client.send(login_body(digest="0" * 24))
        client.body_of(5516)
        self.assertFalse(self.records("answer", type=5516)[0]["digest_ok"])
        self.assertNotIn("secret", str(self.peer.command("login", {})))

    def test_chosen_result_codes(self):
        client = self.connect()
        for result in (0, 1, 2, 3, 4, 5, 7):
            with self.subTest(result=result):
                self.peer.command("login", {"result": result, "reason": f"reason {result}"})
                client.send(login_body())
                answer = parse_login_result(client.body_of(5516))
                self.assertEqual((answer["result"], answer["reason"]), (result, f"reason {result}"))

    def test_settings_that_do_not_fit_are_refused(self):
        for settings in ({"topic": "x" * 513}, {"visitor": {"nickname": "n" * 21}},
                         {"key_agreement": "sometimes"}):
            with self.subTest(settings), self.assertRaises(CommandError):
                self.peer.command("login", settings)

    def test_visitor_road(self):
        self.peer.command("login", {"visitor": {"visitor_id": 2 ** 32 + 2, "nickname": "游客", "photo": 9}})
        client = self.connect()
        client.send(struct.pack("<H", 5335) + text("1.01"))
        body = client.body_of(5336)
        self.assertEqual(body[2:10].hex(), "0200000001000000")
        r = BodyReader(body[10:])
        self.assertEqual((r.text(), r.int("H")), ("游客", 9))
        client.send(login_body(user_id=2 ** 32 + 2))
        client.body_of(5516)
        kinds = [(e["kind"], e.get("type")) for e in self.peer.received() if e["kind"] in ("message", "answer")]
        self.assertEqual(kinds, [("message", 5335), ("answer", 5336), ("message", 5372), ("answer", 5516)])
        self.assertEqual(self.records("message", type=5335)[0]["fields"], {"version": "1.01"})

    def test_messages_before_login_are_flagged_and_not_answered(self):
        client = self.connect()
        client.send(heartbeat_body(), key_body(1, PRIME_128.to_bytes(16, "little")), login_body())
        client.body_of(5516)  # the first answer is the login's: step 1 went unanswered
        flags = [(m["type"], m.get("before_login", False)) for m in self.messages(3)]
        self.assertEqual(flags, [(5603, True), (5507, True), (5372, False)])
        self.assertEqual(self.records("key_exchange")[0]["problem"], "before a successful login")

    def test_heartbeats_are_logged_in_arrival_order(self):
        client = self.logged_in()
        client.send(heartbeat_body(room_id=1), heartbeat_body(room_id=2))
        client.send(heartbeat_body(room_id=3))
        beats = wait_for(lambda: len(self.records("message", type=5603)) == 3
                         and self.records("message", type=5603))
        self.assertEqual([(b["fields"]["room_id"], b["seq"]) for b in beats], [(1, 1), (2, 2), (3, 3)])
        self.assertEqual(beats[0]["fields"]["user_id"], 42)

    def test_silent_and_closing_faults(self):
        self.peer.command("faults", {"silent": True})
        client = self.connect()
        client.send(login_body())
        self.messages(1)
        self.peer.command("drop", {})
        self.assertTrue(client.closed_by_server())
        self.assertEqual(self.records("answer"), [])
        self.peer.command("faults", {"close_on_connect": True})
        self.assertTrue(self.connect().closed_by_server())

    def test_release_answers_a_held_login_late(self):
        self.peer.command("faults", {"silent": True})
        self.peer.command("login", {"token": 9})
        first = self.connect()
        first.send(login_body())
        self.messages(1)
        second = self.connect()
        second.send(login_body())
        (one, two) = [m["conn"] for m in self.messages(2)]
        self.assertEqual(self.records("answer"), [])
        # The newest connection holding a login; its key agreement goes on, the other stays silent.
        self.assertEqual(self.peer.command("release", {}), {"conn": two, "answered": True})
        self.assertEqual(parse_login_result(second.body_of(5516))["token"], 9)
        second.agree()
        wait_for(lambda: self.records("key_exchange", step=2))
        self.assertEqual([a["conn"] for a in self.records("answer", type=5516)], [two])
        # Once answered, or once its client closed it, a connection has nothing to release.
        self.assertEqual(self.peer.command("release", {"conn": two}), {"conn": two, "answered": False})
        first.close()
        wait_for(lambda: self.records("session_end", conn=one))
        self.assertEqual(self.peer.command("release", {"conn": one}), {"conn": one, "answered": False})
        self.assertEqual(self.peer.command("release", {}), {"conn": None, "answered": False})

    def test_reset_restores_default_answers_and_drops_connections(self):
        self.peer.command("login", {"result": 4})
        client = self.connect()
        wait_for(lambda: self.records("session"))
        self.peer.reset()
        self.assertTrue(client.closed_by_server())
        self.logged_in()


class OutageTest(ChatRoomTestCase):
    def address(self):
        return self.peer.addresses()[0]

    def refused(self):
        try:
            socket.create_connection((self.address()["host"], self.address()["port"]), timeout=5).close()
        except ConnectionRefusedError:
            return True
        return False

    def reset_at_once(self):
        """The reset may reach the connect itself or the first read."""
        try:
            client = ChatClient(self.address())
        except ConnectionResetError:
            return True
        try:
            return client.closed_by_server()
        finally:
            client.close()

    def test_outage_modes_and_restore(self):
        port = self.address()["port"]
        for mode in ("refuse", "reset"):
            with self.subTest(mode=mode):
                self.peer.reset()
                before = self.connect()
                wait_for(lambda: self.records("session"))
                self.assertEqual(self.peer.command("outage", {"mode": mode}),
                                 {"attempts": 1, "reset": 0, "outage": mode})
                self.assertTrue(before.closed_by_server(), "an outage drops the open connections")
                wait_for(lambda: self.records("session_end"))
                # The outage's, and perhaps the last subtest's session that the reset ended.
                self.assertEqual({r["by"] for r in self.records("session_end")}, {"server"})
                if mode == "refuse":
                    self.assertTrue(self.refused())
                    self.assertTrue(self.refused())
                    expected = {"attempts": 1, "reset": 0, "outage": "refuse"}
                else:
                    self.assertTrue(self.reset_at_once())
                    self.assertTrue(self.reset_at_once())
                    wait_for(lambda: len(self.records("connect", reset=True)) == 2)
                    self.assertEqual(len(self.records("session")), 1, "a reset connection gets no session")
                    expected = {"attempts": 3, "reset": 2, "outage": "reset"}
                self.assertEqual(self.peer.command("attempts", {}), expected)
                self.assertEqual(self.address()["port"], port)
                self.peer.command("restore", {})
                self.logged_in()
                self.assertEqual(self.address()["port"], port)
                self.assertEqual(self.peer.command("attempts", {})["attempts"], expected["attempts"] + 1)

    def test_reset_ends_an_outage_and_forgets_the_count(self):
        self.peer.command("outage", {"mode": "refuse"})
        self.assertTrue(self.refused())
        self.peer.reset()
        self.assertEqual(self.peer.command("attempts", {}), {"attempts": 0, "reset": 0, "outage": None})
        self.logged_in()
        with self.assertRaises(CommandError):
            self.peer.command("outage", {"mode": "sleep"})


class KeyAgreementTest(ChatRoomTestCase):
    def test_agreement_gives_both_sides_one_key(self):
        client = self.logged_in()
        key = client.agree()
        wait_for(lambda: self.records("key_exchange", step=2))
        self.assertEqual(self.peer.command("key_check", {"key": key.hex()})["match"], True)
        self.assertEqual(self.peer.command("key_check", {"key": bytes(16).hex()})["match"], False)
        first, second = self.records("key_exchange")
        self.assertEqual((first["valid"], first["modulus_prime"], second["valid"]), (True, True, True))
        self.assertEqual(first["modulus"], PRIME_128.to_bytes(16, "little").hex())

    def test_enciphered_message_carries_an_inner_chat_line(self):
        client = self.logged_in()
        key = client.agree()
        wait_for(lambda: self.records("key_exchange", step=2))
        chat = {"room_id": 7, "content": "你好 world", "inner_sender_id": 10001, "chat_kind": 0}
        self.peer.command("send", {"type": 5383, "fields": chat, "encrypt": "agreed"})
        body = client.body_of(5509)
        length = struct.unpack_from("<I", body, 2)[0]
        self.assertEqual((length % 16, len(body)), (0, 6 + length))
        plain = AES.new(key, AES.MODE_ECB).decrypt(body[6:])
        content = "你好 world".encode("gb18030")
        inner = (struct.pack("<HHHH", 5383, 7, 0, 0) + bytes(6)  # type, room 7, outer target 0
                 + struct.pack("<HHH", 21 + len(content), 0, 0) + content
                 + struct.pack("<qqBq", 10001, 0, 0, 0))
        self.assertEqual(plain, inner + bytes(-len(inner) % 16))

    def test_keys_of_other_connections_or_none(self):
        client = self.logged_in()
        with self.assertRaises(CommandError):
            self.peer.command("send", {"type": 5531, "encrypt": "agreed"})
        first_key = client.agree()
        wait_for(lambda: self.records("key_exchange", step=2))
        second = self.logged_in()
        self.peer.command("send", {"type": 5531, "fields": {"value": 9}, "encrypt": "previous", "conn": 2})
        body = second.body_of(5509)
        self.assertEqual(AES.new(first_key, AES.MODE_ECB).decrypt(body[6:])[:3], b"\x9b\x15\x09")
        self.peer.command("send", {"type": 5531, "encrypt": "00" * 16, "conn": 2})
        self.assertEqual(len(second.body_of(5509)), 22)

    def test_agreement_modes(self):
        modulus = PRIME_128.to_bytes(16, "little")
        expected = {"short": (1, 8), "wrong_step": (2, 16)}
        for mode, (step, length) in expected.items():
            with self.subTest(mode):
                self.peer.command("login", {"key_agreement": mode})
                client = self.logged_in()
                client.send(key_body(1, modulus))
                answer = parse_key_answer(client.body_of(5508))
                self.assertEqual((answer[0], len(answer[3])), (step, length))
        self.peer.command("login", {"key_agreement": "none"})
        client = self.logged_in()
        client.send(key_body(1, modulus))
        wait_for(lambda: len(self.records("key_exchange")) == 3)
        self.peer.command("send", {"type": 5531, "conn": 3})
        client.body_of(5531)

    def test_bad_key_material_is_refused(self):
        client = self.logged_in()
        cases = [key_body(1, PRIME_128.to_bytes(16, "little"), word_count=3),
                 key_body(1, bytes(8)),
                 key_body(1, (2 ** 100).to_bytes(16, "little")),
                 key_body(2, bytes(16)),
                 key_body(5, bytes(16))]
        client.send(*cases)
        refused = wait_for(lambda: len(self.records("key_exchange")) == 5 and self.records("key_exchange"))
        self.assertEqual([r["valid"] for r in refused], [False] * 5)
        self.assertEqual([r["problem"] for r in refused][3:], ["no step 1 on this connection", "unknown step"])
        self.peer.command("send", {"type": 5531})
        client.body_of(5531)  # nothing was answered before it


class FramingTest(ChatRoomTestCase):
    def test_server_frames_number_from_zero_per_connection(self):
        client = self.logged_in()
        self.peer.command("send", {"messages": [{"type": 5531}, {"type": 5531}]})
        client.body(), client.body()
        other = self.logged_in()
        self.assertEqual((client.received_sequences, other.received_sequences), ([0, 1, 2], [0]))

    def test_malformed_frames(self):
        expectations = {"bad_start": -3, "bad_end": -5, "trailer": -6, "bad_cipher": -7,
                        "oversize": -4}
        client = self.logged_in()
        for kind, code in expectations.items():
            with self.subTest(kind):
                sent = bytes.fromhex(self.peer.command("malformed", {"kind": kind})["hex"])
                received = client.raw(len(sent))
                self.assertEqual(received, sent)
                with self.assertRaises(FramingError) as caught:
                    cut_crs_frame(client.cipher, received)
                self.assertEqual(caught.exception.code, code)
        self.peer.command("malformed", {"kind": "unknown_envelope"})
        self.assertEqual(client.payload()[:2], struct.pack("<H", 5327))
        self.peer.command("malformed", {"kind": "envelope_overrun"})
        payload = client.payload()
        self.assertGreater(struct.unpack_from("<H", payload, 6)[0], len(payload) - 8)

    def test_raw_layers(self):
        client = self.logged_in()
        self.peer.command("send_raw", {"hex": "9b1501", "layer": "body"})
        self.assertEqual(client.body(), bytes.fromhex("9b1501"))
        self.peer.command("send_raw", {"hex": "abcd", "layer": "payload"})
        self.assertEqual(client.payload(), bytes.fromhex("abcd"))
        self.peer.command("send_raw", {"hex": "01020304", "layer": "wire"})
        self.assertEqual(client.raw(4), bytes.fromhex("01020304"))
        with self.assertRaises(CommandError):
            self.peer.command("send_raw", {"hex": "00" * 2560, "layer": "payload"})

    def test_client_framing_error_closes_the_connection(self):
        client = self.connect()
        frame = pack_crs_frame(client.cipher, login_body(), 0)
        client.sock.sendall(frame[:-2] + b"\x00\x00")
        self.assertTrue(client.closed_by_server())
        self.assertEqual(wait_for(lambda: self.records("frame_error"))[0]["code"], -6)

    def test_dribbled_and_slowly_read_streams_arrive_whole(self):
        self.peer.command("faults", {"dribble": True, "slow_read": {"chunk": 7, "pause_ms": 0}})
        client = self.logged_in()
        client.send(*[heartbeat_body(room_id=n) for n in range(50)])
        beats = wait_for(lambda: len(self.records("message", type=5603)) == 50
                         and self.records("message", type=5603))
        self.assertEqual([b["fields"]["room_id"] for b in beats], list(range(50)))
        self.peer.command("send", {"type": 5531, "fields": {"value": 3}})
        self.assertEqual(client.body(), bytes.fromhex("9b1503"))


class ChatRoomControlChannelTest(unittest.TestCase):
    def test_entry_through_the_service(self):
        service = ServiceProcess()
        try:
            service.post("/chatroom/login", {"result": 3, "reason": "room full"})
            client = ChatClient(service.addresses["chatroom"][0])
            try:
                client.send(login_body())
                answer = parse_login_result(client.body_of(5516))
            finally:
                client.close()
            self.assertEqual((answer["result"], answer["reason"]), (3, "room full"))
            log = service.get("/received?peer=chatroom")
            self.assertEqual([e["type"] for e in log if e["kind"] == "message"], [5372])
            self.assertEqual(service.post("/chatroom/catalogue")["5383"]["direction"], "both")
        finally:
            service.stop()


if __name__ == "__main__":
    unittest.main()
