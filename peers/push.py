"""Push-message servers (TCP): the first one redirects to the second on request."""
from .base import TcpPeer


class PushPeer(TcpPeer):
    name = "push"
    listeners_wanted = 2
