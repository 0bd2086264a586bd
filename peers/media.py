"""Media server (RTP/RTCP over UDP)."""
from .base import UdpPeer


class MediaPeer(UdpPeer):
    name = "media"
