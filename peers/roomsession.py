"""Connection bookkeeping shared by the chat-room and push servers."""
import itertools
import socket
import struct
import threading
import time

from .base import CommandError, TcpPeer
from .roomwire import FramingError, send_all


# A client that stops reading fails the sends to it after this long instead of stalling
# the sender (the world's rooms, the push notices) for good.
SEND_TIMEOUT = 5


class Session:
    """One accepted connection: its number, listener, socket, send lock and login state."""

    def __init__(self, number, listener, conn):
        self.number = number
        self.listener = listener
        self.conn = conn
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, struct.pack("ll", SEND_TIMEOUT, 0))
        self.send_lock = threading.Lock()
        self.closed = False
        self.closed_by_client = False
        self.logged_in = False

    def send(self, data, dribble=False):
        with self.send_lock:
            self.write(data, dribble)

    def write(self, data, dribble=False):
        """Writes with the send lock held; a failed write (part of a frame may have gone)
        closes the connection."""
        try:
            send_all(self.conn, data, dribble)
        except OSError:
            self.close()
            raise

    def close(self):
        self.closed = True
        try:
            self.conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class SessionPeer(TcpPeer):
    """A TcpPeer that numbers its connections and lets commands address them.

    Every record a connection makes carries "conn", its number in accept order (1, 2, ...);
    a "session" record with that number and the listener opens each connection's log and a
    "session_end" record closes it, with "by": "client" when the client ended the stream
    (its close or reset), else "server". Numbers keep counting across resets."""

    session_class = Session

    def __init__(self, host="127.0.0.1", ports=None):
        super().__init__(host, ports)
        self._numbers = itertools.count(1)
        self.sessions = {}

    def serve(self, index, conn):
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.lock:
            session = self.session_class(next(self._numbers), index, conn)
            self.sessions[session.number] = session
        self.record("session", conn=session.number, listener=index)
        try:
            if self.fault("close_on_connect"):
                return
            self.run_session(session)
        finally:
            session.closed = True
            by = "client" if session.closed_by_client else "server"
            with self.lock:
                self.sessions.pop(session.number, None)
            self.record("session_end", conn=session.number, by=by)

    def run_session(self, session):
        raise NotImplementedError

    def run_frames(self, session, cut, handle):
        """Reads the client's stream and hands each whole frame to handle(session, *parts),
        where cut(buffer) gives (*parts, bytes taken), or None while a frame is incomplete.
        A broken stream is recorded as "frame_error" and ends the session."""
        buffer = bytearray()
        while not self.stopping.is_set():
            data = self.receive(session)
            if not data:
                return
            buffer += data
            try:
                while True:
                    frame = cut(buffer)
                    if frame is None:
                        break
                    *parts, consumed = frame
                    del buffer[:consumed]
                    handle(session, *parts)
            except FramingError as error:
                self.record("frame_error", conn=session.number, code=error.code, error=str(error),
                            hex=bytes(buffer[:64]).hex())
                return

    def close_connections(self):
        # The server ends them (a reset, an outage, a stop): their ends say so.
        for session in self.live_sessions():
            session.close()
        super().close_connections()

    def stop(self):
        self.stopping.set()
        for listener in self.listeners:
            try:  # wakes a blocked accept at once
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        super().stop()

    def fault(self, name, default=None):
        with self.lock:
            return self.faults.get(name, default)

    def receive(self, session):
        """Next bytes from the client, honouring the slow_read fault; b"" at the end (an end
        the server did not cause marks the session closed by the client)."""
        slow = self.fault("slow_read")
        try:
            if slow:
                data = session.conn.recv(max(1, int(slow.get("chunk", 1))))
                time.sleep(max(0, float(slow.get("pause_ms", 1))) / 1000.0)
            else:
                data = session.conn.recv(65536)
        except (ConnectionResetError, ConnectionAbortedError):
            data = b""
        if not data and not session.closed:
            session.closed_by_client = True
        return data

    def live_sessions(self):
        with self.lock:
            return [s for _, s in sorted(self.sessions.items()) if not s.closed]

    def target(self, args, usable=lambda session: True):
        """The connection a command addresses: args["conn"], else the newest usable one."""
        if args.get("conn") is not None:
            with self.lock:
                session = self.sessions.get(int(args["conn"]))
            if session is None or session.closed:
                raise CommandError(f"{self.name}: connection {args['conn']} is not open")
            return session
        candidates = [s for s in self.live_sessions() if usable(s)]
        if not candidates:
            raise CommandError(f"{self.name}: no open connection to send to")
        return candidates[-1]

    def send_to(self, session, data):
        try:
            session.send(data, dribble=bool(self.fault("dribble")))
        except OSError as error:
            raise CommandError(f"{self.name}: connection {session.number} failed: {error}") from None

    def cmd_drop(self, args):
        """Closes one connection ("conn") or every open one."""
        sessions = [self.target(args)] if args.get("conn") is not None else self.live_sessions()
        for session in sessions:
            session.close()
        return {"dropped": [s.number for s in sessions]}
