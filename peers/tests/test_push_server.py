import socket
import struct
import unittest

from peers.base import CommandError
from peers.push import PushPeer
from peers.roomwire import FramingError, cut_mps_frame, pack_mps_frame
from peers.tests.support import ServiceProcess, next_frame, wait_for
from peers.tests.test_push_wire import LOGIN_FIELDS_USER_1, login


class PushClient:
    """The client side of the push protocol, as small as a test needs."""

    def __init__(self, address):
        self.sock = socket.create_connection((address["host"], address["port"]), timeout=5)
        self.buffer = bytearray()

    def close(self):
        self.sock.close()

    def login(self, fields=LOGIN_FIELDS_USER_1):
        self.sock.sendall(pack_mps_frame(login(fields)))

    def body(self):
        (body,) = next_frame(self.sock, self.buffer, cut_mps_frame, "push")
        return body

    def answer(self):
        body = self.body()
        code, result, _unused, length = struct.unpack_from(">H8xHBH", body)
        self.assert_code(code, 0x8001)
        return result, body[15:15 + length]

    def push(self):
        body = self.body()
        code, charset, length = struct.unpack_from(">H8xBH", body)
        self.assert_code(code, 0x0002)
        return charset, body[13:13 + length]

    @staticmethod
    def assert_code(code, expected):
        if code != expected:
            raise AssertionError(f"message type {code:#06x}, expected {expected:#06x}")

    def closed_by_server(self):
        self.sock.settimeout(5)
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True


class PushServerTest(unittest.TestCase):
    def setUp(self):
        self.peer = PushPeer()
        self.peer.start()
        self.addresses = self.peer.addresses()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.peer.stop()
        self.peer.join()

    def connect(self, listener=0):
        client = PushClient(self.addresses[listener])
        self.clients.append(client)
        return client

    def records(self, kind):
        return [entry for entry in self.peer.received() if entry["kind"] == kind]

    def logged_in(self):
        client = self.connect()
        client.login()
        self.assertEqual(client.answer(), (0, b""))
        return client

    def test_login_is_recorded_and_accepted(self):
        self.logged_in()
        (record,) = self.records("login")
        self.assertEqual((record["conn"], record["listener"], record["user_id"], record["app_type"]),
                         (1, 0, 1, 26))
        self.assertTrue(record["valid"])
        self.assertEqual([e["kind"] for e in self.peer.received()],
                         ["connect", "session", "login", "answer"])

    def test_login_that_fails_the_check_is_refused(self):
        client = self.connect()
        client.login(bytes(8) + LOGIN_FIELDS_USER_1[8:])
        self.assertEqual(client.answer(), (2, b""))
        self.assertEqual(self.records("login")[0]["problems"], ["user id 0"])

    def test_pushed_messages_in_each_charset(self):
        client = self.logged_in()
        cases = [(0, "abc", b"abc"), (0, "中文", "中文".encode("utf-8")),
                 (1, "中文", "中文".encode("gb2312")), (2, "中文", "中文".encode("gbk"))]
        for charset, text, wire in cases:
            with self.subTest(charset=charset, text=text):
                self.peer.command("push", {"charset": charset, "text": text})
                self.assertEqual(client.push(), (charset, wire))
        self.peer.command("push", {"charset": 7, "hex": "fffe", "repeat": 2})
        self.assertEqual([client.push(), client.push()], [(7, b"\xff\xfe")] * 2)

    def test_push_needs_a_logged_in_connection(self):
        client = self.connect()
        wait_for(lambda: self.records("session"))
        with self.assertRaises(CommandError):
            self.peer.command("push", {"text": "abc"})
        client.login()
        client.answer()
        self.assertEqual(self.peer.command("push", {"text": "abc"})["conn"], 1)

    def test_push_to_a_user_reaches_each_of_its_connections_and_no_other(self):
        first, second = self.logged_in(), self.logged_in()
        other = self.connect()
        other.login(struct.pack(">q", 2) + LOGIN_FIELDS_USER_1[8:])
        self.assertEqual(other.answer(), (0, b""))
        self.assertEqual(self.peer.command("push", {"user": 1, "text": "abc"})["conns"], [1, 2])
        self.assertEqual([first.push(), second.push()], [(0, b"abc")] * 2)
        self.assertEqual(self.peer.command("push", {"user": 3, "text": "abc"})["conns"], [])
        self.peer.command("push", {"user": 2, "text": "xyz"})
        self.assertEqual(other.push(), (0, b"xyz"))
        with self.assertRaises(CommandError):
            self.peer.command("push", {"user": "someone", "text": "abc"})

    def test_the_end_of_a_connection_names_the_side_that_ended_it(self):
        client = self.logged_in()
        client.close()
        wait_for(lambda: self.records("session_end"))
        dropped = self.logged_in()
        self.peer.command("drop", {"conn": 2})
        self.assertTrue(dropped.closed_by_server())
        wait_for(lambda: len(self.records("session_end")) == 2)
        broken = self.connect()
        broken.sock.sendall(b"\x05\x00\x06\x00\x00\x07")
        wait_for(lambda: len(self.records("session_end")) == 3)
        self.assertEqual([(r["conn"], r["by"]) for r in self.records("session_end")],
                         [(1, "client"), (2, "server"), (3, "server")])

    def test_redirect_points_at_the_second_listener(self):
        self.peer.command("answer", {"result": 1})
        first = self.connect()
        first.login()
        result, data = first.answer()
        self.assertEqual(result, 1)
        second_port = self.addresses[1]["port"]
        self.assertEqual(data, bytes([127, 0, 0, 1]) + struct.pack("<H", second_port))
        host = ".".join(str(octet) for octet in data[:4])
        second = self.connect(1)
        self.assertEqual((host, second_port), (self.addresses[1]["host"], self.addresses[1]["port"]))
        second.login()
        self.assertEqual(second.answer(), (0, b""))
        self.assertEqual([(r["listener"], r["result"]) for r in self.records("answer")], [(0, 1), (1, 0)])

    def test_answers_stand_or_queue(self):
        self.peer.command("answer", {"result": 2})
        self.peer.command("answer", {"result": 3, "count": 1})
        self.peer.command("answer", {"result": 1, "data": "7f0000", "count": 1})
        results = []
        for _ in range(3):
            client = self.connect()
            client.login()
            results.append(client.answer())
        self.assertEqual(results, [(3, b""), (1, b"\x7f\x00\x00"), (2, b"")])
        with self.assertRaises(CommandError):
            self.peer.command("answer", {"listener": 2})

    def test_malformed_output(self):
        framing_errors = {"bad_start": -3, "bad_end": -5, "short_length": -4, "long_length": -4}
        client = self.logged_in()
        for kind, code in framing_errors.items():
            with self.subTest(kind):
                sent = bytes.fromhex(self.peer.command("malformed", {"kind": kind})["hex"])
                received = b""
                while len(received) < len(sent):
                    received += client.sock.recv(65536)
                self.assertEqual(received, sent)
                with self.assertRaises(FramingError) as caught:
                    cut_mps_frame(received)
                self.assertEqual(caught.exception.code, code)
        self.peer.command("malformed", {"kind": "unknown_type"})
        self.assertEqual(client.body()[:2].hex(), "0003")
        self.peer.command("malformed", {"kind": "short_push"})
        body = client.body()
        self.assertEqual(body[:2].hex(), "0002")
        self.assertGreater(struct.unpack_from(">H", body, 11)[0], len(body) - 13)
        with self.assertRaises(CommandError):
            self.peer.command("malformed", {"kind": "nonsense"})

    def test_client_framing_error_closes_the_connection(self):
        client = self.connect()
        client.sock.sendall(b"\x05\x00\x06\x00\x00\x07")
        self.assertTrue(client.closed_by_server())
        wait_for(lambda: self.records("session_end"))
        (error,) = self.records("frame_error")
        self.assertEqual(error["code"], -3)

    def test_other_bodies_are_recorded(self):
        client = self.connect()
        client.sock.sendall(pack_mps_frame(b"\x00\x05abc") + pack_mps_frame(b""))
        wait_for(lambda: len(self.records("message")) == 2)
        self.assertEqual([(m["type"], m["hex"]) for m in self.records("message")],
                         [(5, "0005616263"), (None, "")])

    def test_faults(self):
        self.peer.command("faults", {"close_on_connect": True})
        self.assertTrue(self.connect().closed_by_server())

        self.peer.command("faults", {"silent": True})
        client = self.connect()
        client.login()
        wait_for(lambda: self.records("login"))
        self.peer.command("drop", {})
        self.assertTrue(client.closed_by_server())
        self.assertEqual(self.records("answer"), [])

        self.peer.command("faults", {"close_after_answer": True, "dribble": True})
        client = self.connect()
        client.login()
        self.assertEqual(client.answer(), (0, b""))
        self.assertTrue(client.closed_by_server())

    def test_reset_forgets_answers_and_drops_connections(self):
        self.peer.command("answer", {"result": 2})
        client = self.connect()
        wait_for(lambda: self.records("session"))
        self.peer.reset()
        self.assertTrue(client.closed_by_server())
        self.logged_in()


class PushControlChannelTest(unittest.TestCase):
    def test_commands_and_records_through_the_service(self):
        service = ServiceProcess()
        try:
            service.post("/push/answer", {"result": 1})
            client = PushClient(service.addresses["push"][0])
            try:
                client.login()
                result, data = client.answer()
            finally:
                client.close()
            self.assertEqual(result, 1)
            self.assertEqual(struct.unpack("<H", data[4:6])[0], service.addresses["push"][1]["port"])
            kinds = [e["kind"] for e in wait_for(
                lambda: [e for e in service.get("/received?peer=push") if e["kind"] == "answer"]
                and service.get("/received?peer=push"))]
            self.assertEqual(kinds[:4], ["connect", "session", "login", "answer"])
        finally:
            service.stop()


if __name__ == "__main__":
    unittest.main()
