import socket
import time
import unittest
import urllib.error

from .support import ServiceProcess


class ServiceFrameTest(unittest.TestCase):
    def setUp(self):
        self.service = ServiceProcess()

    def tearDown(self):
        self.service.stop()

    def test_addresses_cover_every_server(self):
        addresses = self.service.addresses
        for name in ("control", "gateway", "chatroom", "push", "media", "web"):
            self.assertIn(name, addresses)
        self.assertEqual([a["host"] for a in addresses["gateway"]],
                         ["127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"])
        self.assertEqual(self.service.get("/addresses"), addresses)
        self.assertEqual(self.service.get("/health"), {"ok": True})

    def test_arrivals_are_logged_in_order_and_reset_clears_them(self):
        push = self.service.addresses["push"][0]
        with socket.create_connection((push["host"], push["port"])) as conn:
            conn.sendall(bytes.fromhex("03 0008 0000 0102 07"))  # a push frame around 01 02
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                kinds = [e["kind"] for e in self.service.get("/received?peer=push")]
                if "message" in kinds:
                    break
                time.sleep(0.02)
        # The close is logged by the server's own thread: waited for, so reset sees it first.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            log = self.service.get("/received?peer=push")
            if log and log[-1]["kind"] == "disconnect":
                break
            time.sleep(0.02)
        self.assertEqual(log[0]["kind"], "connect")
        self.assertEqual([e.get("hex") for e in log if e["kind"] == "message"], ["0102"])
        self.assertEqual(log[-1]["kind"], "disconnect")
        self.service.post("/reset")
        self.assertEqual(self.service.get("/received?peer=push"), [])

    def test_unknown_peer_or_command_is_an_error(self):
        for path in ("/nobody/faults", "/push/nonsense"):
            with self.assertRaises(urllib.error.HTTPError) as caught:
                self.service.post(path, {})
            self.assertEqual(caught.exception.code, 400)

    def test_sigterm_stops_cleanly(self):
        code, err = self.service.stop()
        self.assertEqual(code, 0)
        self.assertIn("stopped", err)


class LifetimeTest(unittest.TestCase):
    def test_stops_by_itself_after_its_lifetime(self):
        service = ServiceProcess("--lifetime", "0.5")
        try:
            service.process.wait(timeout=10)
        finally:
            code, _ = service.stop()
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
