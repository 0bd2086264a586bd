"""The relay peer over loopback: hello, datagrams both ways, streams, refusals, bad frames."""
import socket
import struct
import threading
import unittest

from peers.relay import FrameCodec, RecordReader, RelayPeer, ServiceBlowfish
from peers.tests.support import wait_for


class Client:
    """A relay client written against the record layouts."""

    def __init__(self, address):
        self.sock = socket.create_connection((address["host"], address["port"]), timeout=5)
        self.codec = FrameCodec(ServiceBlowfish())

    def send(self, record):
        self.sock.sendall(self.codec.pack(record))

    def receive(self):
        while True:
            record = self.codec.next_record()
            if record is not None:
                return record
            data = self.sock.recv(65536)
            if not data:
                return None
            self.codec.feed(data)

    def hello(self):
        self.send(b"\x01\x00" + b"\xff" * 4 + b"\x00\x00")
        reply = RecordReader(self.receive())
        return reply.u8(), reply.u8(), reply.addr(), reply.u16()

    def close(self):
        self.sock.close()


class RelayTest(unittest.TestCase):
    def setUp(self):
        self.relay = RelayPeer()
        self.relay.start()
        self.address = self.relay.addresses()[0]
        self.echo = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.echo.bind(("127.0.0.1", 0))
        self.echo.settimeout(5)
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.echo.close()
        self.relay.stop()
        self.relay.join()

    def client(self):
        client = Client(self.address)
        self.clients.append(client)
        return client

    def kinds(self):
        return [entry["kind"] for entry in self.relay.received()]

    def relayed(self):
        """(bytes, source) of the next datagram to the echo socket from a UDP socket of the
        relay's (as its hellos recorded them); any other, meant for whoever held the echo's
        port before, is passed over."""
        while True:
            data, source = self.echo.recvfrom(65536)
            public = {e["public"] for e in self.relay.received() if e["kind"] == "hello"}
            if f"{source[0]}:{source[1]}" in public:
                return data, source

    def test_hello_reports_the_address_datagrams_leave_from(self):
        client = self.client()
        kind, result, host, port = client.hello()
        self.assertEqual((kind, result, host), (1, 1, "127.0.0.1"))
        client.send(b"\x03" + socket.inet_aton("127.0.0.1") + struct.pack("<HH", self.echo.getsockname()[1], 4) + b"ping")
        data, source = self.relayed()
        self.assertEqual(data, b"ping")
        self.assertEqual(source, ("127.0.0.1", port))

    def test_datagrams_travel_both_ways(self):
        client = self.client()
        client.hello()
        echo_port = self.echo.getsockname()[1]
        client.send(b"\x06" + bytes(4) + struct.pack("<HH", echo_port, 9) + b"localhost" + struct.pack("<H", 3) + b"abc")
        data, source = self.relayed()
        self.assertEqual(data, b"abc")
        self.echo.sendto(b"reply" * 300, source)
        record = RecordReader(client.receive())
        self.assertEqual(record.u8(), 4)
        self.assertEqual((record.addr(), record.u16()), ("127.0.0.1", echo_port))
        self.assertEqual(record.take(record.u16()), b"reply" * 300)
        self.assertTrue(wait_for(lambda: "delivered" in self.kinds()))
        datagram = [e for e in self.relay.received() if e["kind"] == "datagram"][0]
        self.assertEqual(datagram["by_name"], "localhost")
        self.assertEqual(datagram["to"], f"127.0.0.1:{echo_port}")

    def test_unresolved_names_are_dropped_and_the_connection_stays(self):
        client = self.client()
        client.hello()
        name = b"no-such-host.invalid"
        client.send(b"\x06" + bytes(4) + struct.pack("<HH", 9, len(name)) + name + struct.pack("<H", 1) + b"x")
        echo_port = self.echo.getsockname()[1]
        client.send(b"\x03" + socket.inet_aton("127.0.0.1") + struct.pack("<HH", echo_port, 2) + b"ok")
        self.assertEqual(self.relayed()[0], b"ok")
        self.assertIn("unresolved", self.kinds())

    def test_refused_hello_answers_zero_and_closes(self):
        self.relay.command("refuse", {"hello": True})
        client = self.client()
        self.assertEqual(client.hello()[1], 0)
        self.assertIsNone(client.receive())

    def test_a_record_longer_than_its_frame_closes_the_connection(self):
        client = self.client()
        client.hello()
        client.send(b"\x03" + socket.inet_aton("127.0.0.1") + struct.pack("<HH", 9, 50) + b"short")
        self.assertIsNone(client.receive())
        self.assertTrue(wait_for(lambda: "bad_frame" in self.kinds()))

    def test_garbage_closes_the_connection(self):
        client = self.client()
        client.sock.sendall(b"GET / HTTP/1.0\r\n\r\n")
        self.assertIsNone(client.receive())
        self.assertTrue(wait_for(lambda: "bad_frame" in self.kinds()))


class RelayStreamTest(unittest.TestCase):
    def setUp(self):
        self.relay = RelayPeer()
        self.relay.start()
        self.address = self.relay.addresses()[0]
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.server.settimeout(5)
        self.thread = threading.Thread(target=self._echo, daemon=True)
        self.thread.start()

    def tearDown(self):
        self.server.close()
        self.relay.stop()
        self.relay.join()

    def _echo(self):
        try:
            conn, _ = self.server.accept()
        except OSError:
            return
        with conn:
            while True:
                data = conn.recv(4096)
                if not data:
                    return
                conn.sendall(data.upper())

    def connect_record(self, port, name=None):
        if name is None:
            return b"\x01\x01" + socket.inet_aton("127.0.0.1") + struct.pack("<H", port)
        return b"\x01\x01" + bytes(4) + struct.pack("<HH", port, len(name)) + name

    def test_stream_connect_then_raw_bytes(self):
        port = self.server.getsockname()[1]
        for name in (None, b"localhost"):
            with self.subTest(name=name):
                if name is not None:
                    self.thread = threading.Thread(target=self._echo, daemon=True)
                    self.thread.start()
                client = Client(self.address)
                try:
                    client.send(self.connect_record(port, name))
                    self.assertEqual(client.receive()[:2], b"\x01\x01")
                    client.sock.sendall(b"hello stream")
                    received = b""
                    while len(received) < 12:
                        data = client.sock.recv(100)
                        if not data:
                            break
                        received += data
                    self.assertEqual(received, b"HELLO STREAM")
                finally:
                    client.close()

    def test_refused_or_failed_connect_answers_zero(self):
        # Bound and never listening: the port stays this test's, and refuses every connect.
        closed = socket.socket()
        self.addCleanup(closed.close)
        closed.bind(("127.0.0.1", 0))
        closed_port = closed.getsockname()[1]
        cases = [("refused by command", True, self.server.getsockname()[1]),
                 ("nothing listening", False, closed_port)]
        for name, refuse, port in cases:
            with self.subTest(name):
                self.relay.command("refuse", {"connect": refuse})
                client = Client(self.address)
                try:
                    client.send(self.connect_record(port))
                    self.assertEqual(client.receive()[:2], b"\x01\x00")
                    self.assertIsNone(client.receive())
                finally:
                    client.close()


if __name__ == "__main__":
    unittest.main()
