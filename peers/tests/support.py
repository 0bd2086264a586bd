"""Helpers for the peers' own tests: a service process and its control channel, and polling."""
import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class ServiceProcess:
    def __init__(self, *extra):
        self.process = subprocess.Popen(
            [sys.executable, "-m", "peers", "--lifetime", "120", *extra],
            cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addresses = json.loads(self.process.stdout.readline())
        control = self.addresses["control"]
        self.base = f"http://{control['host']}:{control['port']}"

    def get(self, path):
        with urllib.request.urlopen(self.base + path, timeout=5) as reply:
            return json.loads(reply.read())

    def post(self, path, value=None):
        data = json.dumps(value or {}).encode()
        request = urllib.request.Request(self.base + path, data=data, method="POST")
        with urllib.request.urlopen(request, timeout=5) as reply:
            return json.loads(reply.read())

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            _, err = self.process.communicate(timeout=10)
        finally:
            self.process.stdout.close()
            self.process.stderr.close()
        return self.process.returncode, err


def wait_for(condition, timeout=5.0):
    """The first true value of condition(), polled every 10 ms; AssertionError after `timeout` s."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    raise AssertionError("condition not met in time")


def next_frame(sock, buffer, cut, server):
    """The next whole frame from a stream socket: the items of cut(buffer) but the last (the
    bytes it took), reading more into `buffer` as needed; EOFError when `server` closes."""
    while True:
        frame = cut(buffer)
        if frame is not None:
            del buffer[:frame[-1]]
            return frame[:-1]
        data = sock.recv(65536)
        if not data:
            raise EOFError(f"{server} server closed the connection")
        buffer += data
