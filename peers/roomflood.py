"""A flood of public chat lines on one chat-room connection, sent at a steady rate.

The lines are 5383 chat lines (chat kind 0) from the scripted room's anchor to everybody,
numbered "Flood 1", "Flood 2", ... (after 4096 lines the texts start again at 1; the frames'
sequence numbers go on) and enciphered when the connection agreed a key. Every tick the lines
that fell due since the last one go out in one write, so a client that reads slowly holds the
sender back (its writes wait, as a real server's would, up to the session's 5 s send limit,
after which the connection is closed and "error" says so), and "behind_ms" says the most any
write trailed its schedule.
"""
import threading
import time

from . import roommsg
from .roomchat import chat_line
from .roomscript import ANCHOR

TICK = 0.005          # seconds between two writes
MOST_LINES_PER_SECOND = 100000
LONGEST_SECONDS = 600
# Lines enciphered up front; a longer flood sends them again from "<text> 1".
CYCLE = 4096


class Flood:
    def __init__(self, peer, session, rate, seconds, text="Flood"):
        if (not isinstance(rate, (int, float)) or isinstance(rate, bool)
                or not 0 < rate <= MOST_LINES_PER_SECOND):
            raise ValueError(f"rate must be above 0 and at most {MOST_LINES_PER_SECOND} lines a second")
        if (not isinstance(seconds, (int, float)) or isinstance(seconds, bool)
                or not 0 < seconds <= LONGEST_SECONDS):
            raise ValueError(f"seconds must be above 0 and at most {LONGEST_SECONDS}")
        self.peer = peer
        self.session = session
        self.rate = float(rate)
        self.seconds = float(seconds)
        self.total = max(1, int(round(self.rate * self.seconds)))
        self.text = str(text)
        self.lock = threading.Lock()
        self.sent = 0
        self.behind = 0.0
        self.error = None
        self.finished = False
        self.stopping = threading.Event()
        self.payloads = [self._payload(number) for number in range(1, min(self.total, CYCLE) + 1)]

    def _payload(self, number):
        """The enveloped, enciphered packet of line `number` (frames add only the sequence)."""
        step = chat_line(self.session.room_id, ANCHOR, 0, f"{self.text} {number}", 0)
        step["encrypt"] = "agreed" if self.session.key is not None else None
        return self.peer.cipher.encrypt_packet(roommsg.envelope(self.peer.build(self.session, step)))

    def start(self):
        self.peer.spawn(self._run, name="chatroom-flood")

    def stop(self):
        self.stopping.set()

    def state(self):
        with self.lock:
            return {"conn": self.session.number, "rate": self.rate, "seconds": self.seconds,
                    "total": self.total, "sent": self.sent, "running": not self.finished,
                    "behind_ms": round(self.behind * 1000, 1), "error": self.error}

    def _run(self):
        start = time.monotonic()
        sent = 0
        try:
            while sent < self.total and not self.stopping.is_set() and not self.session.closed:
                elapsed = time.monotonic() - start
                due = min(self.total, int(elapsed * self.rate) + 1)
                if due > sent:
                    packets = [self.payloads[n % len(self.payloads)] for n in range(sent, due)]
                    self.session.send_packets(packets)
                    sent = due
                    with self.lock:
                        self.sent = sent
                        # How late the last of them went, against when it was due.
                        self.behind = max(self.behind, time.monotonic() - start - (due - 1) / self.rate)
                else:
                    time.sleep(TICK)
        except OSError as error:
            with self.lock:
                self.error = f"connection {self.session.number} failed: {error}"
        finally:
            with self.lock:
                self.finished = True
