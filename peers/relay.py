"""Media relay (TCP): carries a client's datagrams, or one TCP stream, over its connection.

Every record travels inside a frame (little-endian):

    01 02 03 | uint16 L | 01 | uint16 seq | L bytes | 04 05 06 | uint16 L

The L bytes are the record's Blowfish packet: [uint16 n][n record bytes][zeros to a multiple
of 8], each 8-byte block enciphered on its own with the service's packet key (see
servicecipher for the key rule and block byte order). Each side numbers its frames from a
random start, incrementing before use.

Records (addresses are 4 bytes in network order, ports and lengths uint16 little-endian):
  hello            01 00 addr 0000                  client's first record, datagram mode
  hello reply      01 result addr port              result 1: accepted; addr/port: where the
                                                    client's datagrams leave the relay from
  datagram         03 addr port n data              send data to addr:port
  datagram by name 06 00000000 port m name n data   the relay resolves the name
  received         04 addr port n data              a datagram for the client from addr:port
  stream connect   01 01 addr port [m name]         client's first record, stream mode; the
                                                    name follows when addr is 0
  connect reply    01 result                        result 1: connected; from then on the
                                                    connection carries the stream's raw bytes

A frame that does not decode closes the connection (recorded as "bad_frame").

Recorded kinds: connect, disconnect, hello {client, result, public}, datagram {to, size, hex,
by_name}, unresolved {name}, delivered {source, size} (a datagram sent back to the client),
stream_connect {target, result}, bad_frame {reason}.

Commands (POST /relay/<name>):
  refuse  {hello: bool, connect: bool}  answer hellos / stream connects with result 0 and
                                        close (both false after a reset)
  state   {clients: [{client, mode, public}]}
"""
import os
import socket
import struct
import threading

from .base import TcpPeer, log
from .servicecipher import ServiceCipher

PACKET_KEY = b"Kom;7vaT"

START = b"\x01\x02\x03"
END = b"\x04\x05\x06"
OVERHEAD = 13
MAX_PAYLOAD = 65535


class FrameError(Exception):
    """A frame or record that does not decode."""


class ServiceBlowfish(ServiceCipher):
    """The service's Blowfish (servicecipher) with the relay's packet form."""

    def __init__(self, key=PACKET_KEY):
        super().__init__(key)

    def encrypt_packet(self, payload):
        size = len(payload) + 2
        size += (-size) % 8
        if size > 0xFFFF:
            raise FrameError("payload too long for a packet")
        plain = struct.pack("<H", len(payload)) + payload
        return self.encrypt_blocks(plain + bytes(size - len(plain)))

    def decrypt_packet(self, packet):
        if not packet or len(packet) % 8:
            raise FrameError(f"packet of {len(packet)} bytes")
        plain = self.decrypt_blocks(packet)
        (length,) = struct.unpack_from("<H", plain)
        if length > len(plain) - 2:
            raise FrameError(f"packet announces {length} bytes in {len(plain) - 2}")
        return plain[2:2 + length]


class FrameCodec:
    """Frames records for one connection and cuts frames out of its byte stream."""

    def __init__(self, cipher):
        self.cipher = cipher
        self.buffer = bytearray()
        self.sequence = int.from_bytes(os.urandom(2), "little")
        self.lock = threading.Lock()

    def pack(self, record):
        payload = self.cipher.encrypt_packet(record)
        with self.lock:
            self.sequence = (self.sequence + 1) & 0xFFFF
            sequence = self.sequence
        length = struct.pack("<H", len(payload))
        return START + length + b"\x01" + struct.pack("<H", sequence) + payload + END + length

    def feed(self, data):
        self.buffer += data

    def next_record(self):
        """The next whole record, or None when more bytes are needed; FrameError when the
        stream does not start with a well-formed frame."""
        if len(self.buffer) < 8:
            if self.buffer and not START.startswith(bytes(self.buffer[:3])):
                raise FrameError("no start marker")
            return None
        if self.buffer[:3] != START:
            raise FrameError("no start marker")
        (length,) = struct.unpack_from("<H", self.buffer, 3)
        if length == 0 or length % 8:
            raise FrameError(f"payload length {length}")
        total = length + OVERHEAD
        if len(self.buffer) < total:
            return None
        if self.buffer[8 + length:11 + length] != END:
            raise FrameError("no end marker")
        (trailer,) = struct.unpack_from("<H", self.buffer, 11 + length)
        if trailer != length:
            raise FrameError(f"trailing length {trailer} after {length}")
        payload = bytes(self.buffer[8:8 + length])
        del self.buffer[:total]
        return self.cipher.decrypt_packet(payload)


class RecordReader:
    """Bounds-checked little-endian reads over one record."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise FrameError(f"record ends at {len(self.data)}, needs {self.pos + n}")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def addr(self):
        return socket.inet_ntoa(self.take(4))


def pack_addr(host):
    return socket.inet_aton(host)


def hello_reply(result, host, port):
    return bytes([1, result]) + pack_addr(host) + struct.pack("<H", port)


def received_record(host, port, data):
    return b"\x04" + pack_addr(host) + struct.pack("<HH", port, len(data)) + data


class RelayPeer(TcpPeer):
    name = "relay"

    def __init__(self, host="127.0.0.1", ports=None, key=PACKET_KEY):
        super().__init__(host, ports)
        self.cipher = ServiceBlowfish(key)
        self.refusals = {"hello": False, "connect": False}
        self.clients = {}

    def on_reset(self):
        with self.lock:
            self.refusals = {"hello": False, "connect": False}
        super().on_reset()

    def cmd_refuse(self, args):
        with self.lock:
            for key in ("hello", "connect"):
                if key in args:
                    self.refusals[key] = bool(args[key])
            return dict(self.refusals)

    def cmd_state(self, _args):
        with self.lock:
            return {"clients": list(self.clients.values())}

    # one connection ---------------------------------------------------------
    def serve(self, index, conn):
        codec = FrameCodec(self.cipher)
        client = "%s:%d" % conn.getpeername()[:2]
        try:
            record = self._read_record(conn, codec)
            if record is None:
                return
            first = RecordReader(record)
            kind, mode = first.u8(), first.u8()
            if kind == 1 and mode == 0:
                self._datagram_mode(conn, codec, client, first)
            elif kind == 1 and mode == 1:
                self._stream_mode(conn, codec, client, first)
            else:
                raise FrameError(f"first record {kind} {mode}")
        except FrameError as error:
            self.record("bad_frame", client=client, reason=str(error))
        finally:
            with self.lock:
                self.clients.pop(client, None)

    def _read_record(self, conn, codec):
        while True:
            record = codec.next_record()
            if record is not None:
                return record
            try:
                data = conn.recv(65536)
            except OSError:
                return None
            if not data:
                return None
            codec.feed(data)

    def _send(self, conn, codec, record):
        conn.sendall(codec.pack(record))

    def _datagram_mode(self, conn, codec, client, hello):
        hello.take(6)
        with self.lock:
            refuse = self.refusals["hello"]
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            udp.bind((self.host, 0))
            public_host, public_port = udp.getsockname()[:2]
            result = 0 if refuse else 1
            self.record("hello", client=client, result=result, public=f"{public_host}:{public_port}")
            self._send(conn, codec, hello_reply(result, public_host, public_port))
            if refuse:
                return
            with self.lock:
                self.clients[client] = {"client": client, "mode": "datagram",
                                        "public": f"{public_host}:{public_port}"}
            self.spawn(self._deliver, conn, codec, udp, name="relay-udp")
            while not self.stopping.is_set():
                record = self._read_record(conn, codec)
                if record is None:
                    return
                self._forward(udp, RecordReader(record))
        finally:
            udp.close()

    def _forward(self, udp, reader):
        kind = reader.u8()
        if kind == 3:
            host = reader.addr()
            port = reader.u16()
            by_name = None
        elif kind == 6:
            reader.take(4)
            port = reader.u16()
            by_name = reader.take(reader.u16()).decode("latin-1")
            try:
                host = socket.gethostbyname(by_name)
            except OSError:
                self.record("unresolved", name=by_name)
                reader.take(reader.u16())
                return
        else:
            raise FrameError(f"datagram record kind {kind}")
        data = reader.take(reader.u16())
        self.record("datagram", to=f"{host}:{port}", size=len(data), hex=data.hex(), by_name=by_name)
        try:
            udp.sendto(data, (host, port))
        except OSError as error:
            log(self.name, f"datagram to {host}:{port} not sent: {error}")

    def _deliver(self, conn, codec, udp):
        while not self.stopping.is_set():
            try:
                data, source = udp.recvfrom(65536)
            except OSError:
                return
            try:
                self._send(conn, codec, received_record(source[0], source[1], data))
            except (OSError, FrameError):
                return
            self.record("delivered", source=f"{source[0]}:{source[1]}", size=len(data))

    def _stream_mode(self, conn, codec, client, request):
        host = request.addr()
        port = request.u16()
        if host == "0.0.0.0":
            name = request.take(request.u16()).decode("latin-1")
            target = name
        else:
            target = host
        with self.lock:
            refuse = self.refusals["connect"]
        upstream = None
        if not refuse:
            try:
                upstream = socket.create_connection((target, port), timeout=5)
                upstream.settimeout(None)
            except OSError:
                upstream = None
        result = 1 if upstream else 0
        self.record("stream_connect", client=client, target=f"{target}:{port}", result=result)
        self._send(conn, codec, bytes([1, result]))
        if not upstream:
            return
        with self.lock:
            self.clients[client] = {"client": client, "mode": "stream", "public": None}
        leftover = bytes(codec.buffer)
        try:
            if leftover:
                upstream.sendall(leftover)
            self.spawn(_pipe, upstream, conn, name="relay-down")
            _pipe(conn, upstream)
        finally:
            upstream.close()


def _pipe(source, sink):
    while True:
        try:
            data = source.recv(65536)
        except OSError:
            data = b""
        if not data:
            try:
                sink.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            return
        try:
            sink.sendall(data)
        except OSError:
            return

