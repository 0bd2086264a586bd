"""Wire pieces shared by the chat-room and push servers: the room cipher, packets and frames.

Room cipher: the service's Blowfish (servicecipher) with the packet form.

Chat-room frame (little-endian):  01 02 03 | L u16 | 01 | seq u16 | L bytes | 04 05 06 | L u16
Push frame:                        03 | N u16 big-endian (body + 6) | 00 00 | body | 07
"""
import struct

from .servicecipher import ServiceCipher

ROOM_KEY = b"Kom;7vaT"
MAX_BODY = 2560            # largest payload either side handles in one frame
CRS_OVERHEAD = 13
CRS_START = b"\x01\x02\x03"
CRS_END = b"\x04\x05\x06"
MPS_START = 0x03
MPS_END = 0x07
MPS_OVERHEAD = 6


class FramingError(Exception):
    """A broken stream: the connection is closed, as the client does."""

    def __init__(self, code, text):
        super().__init__(text)
        self.code = code


# --- room cipher -----------------------------------------------------------------------------
class RoomCipher(ServiceCipher):
    """Blowfish as the room protocols use it, with the packet form (length prefix, zero pad)."""

    def __init__(self, key=ROOM_KEY):
        super().__init__(key)

    @staticmethod
    def packet_length(payload_length):
        return (payload_length + 2 + 7) // 8 * 8

    def encrypt_packet(self, payload):
        if len(payload) > 0xFFFF:
            raise ValueError("packet payload above 65535 bytes")
        plain = struct.pack("<H", len(payload)) + payload
        plain += bytes(self.packet_length(len(payload)) - len(plain))
        return self.encrypt_blocks(plain)

    def decrypt_packet(self, data):
        """The payload, or None for a length that is 0, not a multiple of 8, or too large."""
        if not data or len(data) % 8:
            return None
        plain = self.decrypt_blocks(data)
        length = struct.unpack_from("<H", plain)[0]
        if length > len(data) - 2:
            return None
        return plain[2:2 + length]


# --- chat-room frames ------------------------------------------------------------------------
def pack_crs_frame(cipher, body, sequence):
    """Enciphers a payload and frames it; ValueError past the frame limit."""
    payload = cipher.encrypt_packet(body)
    if len(payload) > MAX_BODY:
        raise ValueError(f"payload of {len(body)} bytes enciphers to {len(payload)} > {MAX_BODY}")
    return frame_crs_payload(payload, sequence)


def frame_crs_payload(payload, sequence, trailer=None):
    length = len(payload)
    return (CRS_START + struct.pack("<HBH", length & 0xFFFF, 1, sequence & 0xFFFF) + payload
            + CRS_END + struct.pack("<H", (length if trailer is None else trailer) & 0xFFFF))


def cut_crs_frame(cipher, buffer):
    """Cuts one frame from the front of buffer: (payload, sequence, consumed) or None when
    more bytes are needed; FramingError for a broken stream."""
    if len(buffer) < CRS_OVERHEAD:
        return None
    if buffer[:3] != CRS_START:
        raise FramingError(-3, f"bad start marker {bytes(buffer[:3]).hex()}")
    length, _one, sequence = struct.unpack_from("<HBH", buffer, 3)
    if length > MAX_BODY:
        raise FramingError(-4, f"frame length {length} above {MAX_BODY}")
    if length > len(buffer) - CRS_OVERHEAD:
        return None
    payload = cipher.decrypt_packet(bytes(buffer[8:8 + length]))
    if payload is None:
        raise FramingError(-7, f"payload of {length} bytes does not decipher")
    if buffer[8 + length:11 + length] != CRS_END:
        raise FramingError(-5, "bad end marker")
    trailer = struct.unpack_from("<H", buffer, 11 + length)[0]
    if trailer != length:
        raise FramingError(-6, f"trailer length {trailer} differs from {length}")
    return payload, sequence, length + CRS_OVERHEAD


# --- push frames -----------------------------------------------------------------------------
def pack_mps_frame(body):
    if len(body) > MAX_BODY:
        raise ValueError(f"push body of {len(body)} bytes above {MAX_BODY}")
    return bytes([MPS_START]) + struct.pack(">HH", len(body) + MPS_OVERHEAD, 0) + body + bytes([MPS_END])


def cut_mps_frame(buffer):
    """Cuts one push frame: (body, consumed) or None when more bytes are needed."""
    if not buffer:
        return None
    if buffer[0] != MPS_START:
        raise FramingError(-3, f"bad start byte {buffer[0]:02x}")
    if len(buffer) < 3:
        return None
    total = struct.unpack_from(">H", buffer, 1)[0]
    if total < MPS_OVERHEAD or total - MPS_OVERHEAD > MAX_BODY:
        raise FramingError(-4, f"push frame length {total} out of range")
    if total > len(buffer):
        return None
    if buffer[total - 1] != MPS_END:
        raise FramingError(-5, "bad end byte")
    return bytes(buffer[5:total - 1]), total


# --- stream helpers --------------------------------------------------------------------------
def send_all(conn, data, dribble=False):
    """Writes data at once, or one byte per write when dribbling."""
    if not dribble:
        conn.sendall(data)
        return
    for index in range(len(data)):
        conn.sendall(data[index:index + 1])
