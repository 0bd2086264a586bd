"""Chat-room server (TCP)."""
from .base import TcpPeer


class ChatRoomPeer(TcpPeer):
    name = "chatroom"
