"""Starts every simulated server and the control channel; prints one JSON line of addresses."""
import argparse
import json
import signal
import sys
import threading

from .base import CommandError, log
from .chatroom import ChatRoomPeer
from .control import ControlServer
from .gateway import GatewayPeer
from .media import MediaPeer
from .push import PushPeer
from .relay import RelayPeer
from .web import WebPeer
from .world import World


class Service:
    def __init__(self, control_port=0):
        self.peers = {peer.name: peer for peer in
                      (GatewayPeer(), ChatRoomPeer(), PushPeer(), MediaPeer(), WebPeer(),
                       RelayPeer(), World())}
        # Web answers that name other servers (room addresses) read their addresses here.
        self.peers["web"].siblings = self.peers
        # One account book and one world for every server.
        self.book = self.peers["web"].book
        self.world = self.peers["world"]
        self.world.chatroom, self.world.media, self.world.push = (
            self.peers["chatroom"], self.peers["media"], self.peers["push"])
        for peer in self.peers.values():
            peer.book = self.book
            peer.world = self.world
        self.control = ControlServer(self, port=control_port)
        self.stopped = threading.Event()
        self._shutdown_lock = threading.Lock()

    def start(self):
        for peer in self.peers.values():
            peer.start()
        self.control.start()

    def addresses(self):
        result = {"control": self.control.address()}
        for name, peer in self.peers.items():
            where = peer.addresses()
            if where:
                result[name] = where
        return result

    def received(self, name=None):
        if name is not None:
            if name not in self.peers:
                raise CommandError(f"no peer {name!r}")
            return self.peers[name].received()
        merged = []
        for peer in self.peers.values():
            merged.extend(peer.received())
        return merged

    def reset(self):
        for peer in self.peers.values():
            peer.reset()
        self.book.reset()

    def command(self, peer_name, command, args):
        peer = self.peers.get(peer_name)
        if peer is None:
            raise CommandError(f"no peer {peer_name!r}")
        return peer.command(command, args)

    def shutdown(self):
        with self._shutdown_lock:
            if self.stopped.is_set():
                return
            for peer in self.peers.values():
                peer.stop()
            for peer in self.peers.values():
                peer.join()
            self.control.stop()
            self.stopped.set()


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m peers", description=__doc__)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=0,
                        help="stop by itself after this many seconds (0: run until SIGTERM)")
    args = parser.parse_args(argv)

    service = Service(control_port=args.control_port)
    service.start()

    def on_signal(signum, _frame):
        log("service", f"signal {signum}, stopping")
        threading.Thread(target=service.shutdown, daemon=True).start()

    # Before the addresses go out: a caller may signal as soon as it has read them.
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    print(json.dumps(service.addresses()), flush=True)
    if args.lifetime > 0:
        timer = threading.Timer(args.lifetime, service.shutdown)
        timer.daemon = True
        timer.start()
    while not service.stopped.wait(0.5):
        pass
    log("service", "stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
