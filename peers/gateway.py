"""Account gateway (UDP) on three loopback addresses."""
from .base import UdpPeer


class GatewayPeer(UdpPeer):
    name = "gateway"

    def __init__(self, ports=None):
        super().__init__(hosts=["127.0.0.1", "127.0.0.2", "127.0.0.3"], ports=ports)
