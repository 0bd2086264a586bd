"""Common frame of the simulated servers: arrival log, faults, reset, commands."""
import errno
import socket
import struct
import sys
import threading
import time

from .accounts import AccountBook


def log(peer, text):
    sys.stderr.write(f"peers.{peer}: {text}\n")
    sys.stderr.flush()


class CommandError(Exception):
    """A control command the peer does not know or cannot carry out."""


class Peer:
    """One simulated server. Subclasses bind in start() and report addresses()."""

    name = "peer"

    def __init__(self, host="127.0.0.1"):
        self.host = host
        self.lock = threading.Lock()
        self._log = []
        self._sequence = 0
        self.faults = {}
        self.stopping = threading.Event()
        self.threads = []
        # The service shares one account book and its world among its peers; a peer made
        # on its own has a book of its own and no world.
        self.book = AccountBook()
        self.world = None

    # life cycle -----------------------------------------------------------
    def start(self):
        raise NotImplementedError

    def stop(self):
        self.stopping.set()

    def join(self, timeout=2.0):
        deadline = time.monotonic() + timeout
        for thread in self.threads:
            thread.join(max(0.0, deadline - time.monotonic()))

    def spawn(self, target, *args, name=None):
        def guarded():
            try:
                target(*args)
            except Exception as error:  # a peer thread never dies silently
                if not self.stopping.is_set():
                    log(self.name, f"thread {name or target.__name__} failed: {error!r}")
        thread = threading.Thread(target=guarded, name=name or f"{self.name}", daemon=True)
        self.threads.append(thread)
        thread.start()
        return thread

    def addresses(self):
        raise NotImplementedError

    # arrival log ----------------------------------------------------------
    def record(self, kind, **fields):
        """Logs one arrival or event in order; tests read these back."""
        with self.lock:
            self._sequence += 1
            entry = {"seq": self._sequence, "peer": self.name, "kind": kind}
            entry.update(fields)
            self._log.append(entry)
        return entry

    def received(self):
        with self.lock:
            return list(self._log)

    def reset(self):
        with self.lock:
            self._log.clear()
            self._sequence = 0
            self.faults = {}
        self.on_reset()

    def on_reset(self):
        """Subclasses drop their scripted state and open connections here."""

    # control --------------------------------------------------------------
    def command(self, name, args):
        """Runs a control command; returns a JSON-able result."""
        if name == "faults":
            with self.lock:
                self.faults = dict(args)
            return {"faults": self.faults}
        handler = getattr(self, "cmd_" + name, None)
        if handler is None:
            raise CommandError(f"{self.name} has no command {name!r}")
        return handler(args)


def udp_socket(host, port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((host, port))
    return sock


def tcp_listener(host, port, backlog=16):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, port))
    sock.listen(backlog)
    return sock


def address(sock):
    host, port = sock.getsockname()[:2]
    return {"host": host, "port": port}


OUTAGE_MODES = ("refuse", "reset")


class TcpPeer(Peer):
    """Accepts connections on one or more listeners; serve() runs per connection.

    The default serve() logs what arrives; protocol peers override it.

    Commands of every TCP peer (the server down and up again, its ports kept):
      outage   {mode: "refuse" | "reset" = "refuse"}   drops every connection; "refuse"
               stops listening (the ports stay bound, so the system refuses each connect
               and the peer sees none); "reset" keeps listening and resets each new
               connection at once (recorded as "connect" with "reset": true and counted).
      restore  {}   listens and serves again on the same ports (reset does so as well).
      attempts {}   {attempts, reset, outage}: connections that reached a listener since the
               last reset, those of them reset by an outage, and the outage mode (or null)."""

    listeners_wanted = 1

    def __init__(self, host="127.0.0.1", ports=None):
        super().__init__(host)
        self.ports = list(ports or [0] * self.listeners_wanted)
        self.listeners = []
        self.connections = set()
        self.outage = None
        self.attempt_count = 0
        self.reset_count = 0
        self._listen_lock = threading.Lock()  # outage and restore, one at a time

    def start(self):
        for index, port in enumerate(self.ports):
            listener = tcp_listener(self.host, port)
            self.listeners.append(listener)
            self._serve_listener(index, listener)

    def _serve_listener(self, index, listener):
        listener.settimeout(0.2)
        self.spawn(self._accept_loop, index, listener, name=f"{self.name}-accept{index}")

    def _accept_loop(self, index, listener):
        while not self.stopping.is_set():
            try:
                conn, peer = listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            client = f"{peer[0]}:{peer[1]}"
            with self.lock:
                self.attempt_count += 1
                refusing = self.outage == "reset"
                if refusing:
                    self.reset_count += 1
                else:
                    self.connections.add(conn)
            if refusing:
                # A zero linger makes the close a reset.
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                self.record("connect", listener=index, client=client, reset=True)
                continue
            conn.settimeout(None)
            self.record("connect", listener=index, client=client)
            self.spawn(self._serve_guarded, index, conn, name=f"{self.name}-conn")

    # outages --------------------------------------------------------------
    def begin_outage(self, mode):
        if mode not in OUTAGE_MODES:
            raise CommandError(f"{self.name}: outage mode must be one of {OUTAGE_MODES}")
        with self._listen_lock:
            self.end_outage_locked()
            with self.lock:
                self.outage = mode
            if mode == "refuse":
                for index, listener in enumerate(self.listeners):
                    port = listener.getsockname()[1]
                    try:  # stops listening now, though a blocked accept still holds the socket
                        listener.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    listener.close()
                    # Bound but not listening: the port stays ours and refuses connects.
                    held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                    held.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    held.bind((self.host, port))
                    self.listeners[index] = held
        self.close_connections()

    def end_outage_locked(self):
        with self.lock:
            mode, self.outage = self.outage, None
        if mode == "refuse" and not self.stopping.is_set():
            for index, held in enumerate(self.listeners):
                held.listen(16)
                self._serve_listener(index, held)

    def cmd_outage(self, args):
        self.begin_outage(args.get("mode", "refuse"))
        return self.cmd_attempts({})

    def cmd_restore(self, _args):
        with self._listen_lock:
            self.end_outage_locked()
        return self.cmd_attempts({})

    def cmd_attempts(self, _args):
        with self.lock:
            return {"attempts": self.attempt_count, "reset": self.reset_count, "outage": self.outage}

    def _serve_guarded(self, index, conn):
        try:
            self.serve(index, conn)
        finally:
            with self.lock:
                self.connections.discard(conn)
            try:
                conn.close()
            except OSError:
                pass
            self.record("disconnect", listener=index)

    def serve(self, index, conn):
        while not self.stopping.is_set():
            data = conn.recv(65536)
            if not data:
                return
            self.record("bytes", listener=index, hex=data.hex())

    def close_connections(self):
        with self.lock:
            connections = list(self.connections)
        for conn in connections:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def on_reset(self):
        with self._listen_lock:
            self.end_outage_locked()
        with self.lock:
            self.attempt_count = self.reset_count = 0
        self.close_connections()

    def stop(self):
        super().stop()
        with self._listen_lock:
            for listener in self.listeners:
                listener.close()
        self.close_connections()

    def addresses(self):
        return [address(listener) for listener in self.listeners]


# Linux's option for a UDP socket's error reports (Python 3.11 has no name for it).
IP_RECVERR = getattr(socket, "IP_RECVERR", 11)


class UdpPeer(Peer):
    """Receives datagrams on one or more sockets; handle() runs per datagram.

    A peer that sets `watch_unreachable` hears which of its datagrams found no socket at their
    port (the system answers such a datagram with "port unreachable"): unreachable(index,
    address) runs for each. The report comes out of the socket's next call, whichever it is:
    the receiving loop reads it, and sendto() reads it and sends its own datagram again."""

    watch_unreachable = False

    def __init__(self, host="127.0.0.1", ports=None, hosts=None):
        super().__init__(host)
        self.hosts = list(hosts or [host])
        self.ports = list(ports or [0] * len(self.hosts))
        self.sockets = []

    def start(self):
        for index, (host, port) in enumerate(zip(self.hosts, self.ports)):
            sock = udp_socket(host, port)
            sock.settimeout(0.2)
            if self.watch_unreachable:
                sock.setsockopt(socket.IPPROTO_IP, IP_RECVERR, 1)
            self.sockets.append(sock)
            self.spawn(self._receive_loop, index, sock, name=f"{self.name}-udp{index}")

    def _receive_loop(self, index, sock):
        while not self.stopping.is_set():
            try:
                data, source = sock.recvfrom(65536)
            except socket.timeout:
                continue
            except ConnectionRefusedError:
                self._read_reports(index)
                continue
            except OSError:
                return
            try:
                self.handle(index, sock, data, source)
            except Exception as error:
                log(self.name, f"datagram from {source} dropped: {error!r}")

    def handle(self, index, sock, data, source):
        self.record("datagram", socket=index, source=f"{source[0]}:{source[1]}", hex=data.hex())

    def sendto(self, index, data, address):
        """Sends one datagram from socket `index`. A report on an earlier datagram that comes
        out of this call instead (it sent nothing then) is read, and the datagram sent again."""
        for _ in range(3):
            try:
                return self.sockets[index].sendto(data, address)
            except ConnectionRefusedError:
                self._read_reports(index)
        return self.sockets[index].sendto(data, address)

    def _read_reports(self, index):
        sock = self.sockets[index]
        while True:
            try:
                _, ancillary, _, address = sock.recvmsg(1, 256, socket.MSG_ERRQUEUE | socket.MSG_DONTWAIT)
            except OSError:
                return  # none left (or the socket closed)
            for level, kind, value in ancillary:
                # struct sock_extended_err: its first field is the error number
                if (level, kind) == (socket.IPPROTO_IP, IP_RECVERR) and len(value) >= 4 \
                        and struct.unpack_from("=I", value)[0] == errno.ECONNREFUSED:
                    try:
                        self.unreachable(index, address[:2])
                    except Exception as error:  # the caller's own work goes on
                        log(self.name, f"unreachable {address}: {error!r}")

    def unreachable(self, index, address):
        """A datagram sent from socket `index` to `address` found no socket there."""

    def stop(self):
        super().stop()
        for sock in self.sockets:
            sock.close()

    def addresses(self):
        return [address(sock) for sock in self.sockets]
