"""The Blowfish the service's gateway, room servers and relay share, with its two departures
from the published cipher mapped onto the standard one.

Key words are gathered OR-then-shift: each key byte (sign-extended when >= 0x80) is OR-ed in
and the word shifted left by 8 afterwards, so the first of every four key bytes falls out and
the low byte is 0. The key words become a standard key made of their repeating run. A block's
two halves are little-endian words, so every 32-bit word is byte-swapped around the standard
block operation."""
import struct

from Cryptodome.Cipher import Blowfish


def key_words(key):
    """The 18 key words of the key schedule."""
    words = []
    index = 0
    for _ in range(18):
        word = 0
        for _ in range(4):
            byte = key[index % len(key)]
            index += 1
            if byte >= 0x80:
                byte |= 0xFFFFFF00
            word = ((word | byte) << 8) & 0xFFFFFFFF
        words.append(word)
    return words


def standard_key(key):
    """A standard Blowfish key whose schedule XORs in the same 18 words."""
    if not key:
        raise ValueError("empty key")
    words = key_words(key)
    for period in range(1, 15):     # the standard cipher takes 4 to 56 key bytes
        if all(words[i] == words[i % period] for i in range(18)):
            return b"".join(struct.pack(">I", w) for w in words[:period])
    raise ValueError("key words do not repeat within a standard key's 56 bytes")


def _swap_words(data):
    if len(data) % 8:
        raise ValueError(f"{len(data)} bytes are not whole blocks")
    count = len(data) // 4
    return struct.pack(f">{count}I", *struct.unpack(f"<{count}I", data))


class ServiceCipher:
    """Enciphers and deciphers whole 8-byte blocks (ECB) with one key."""

    def __init__(self, key):
        self._cipher = Blowfish.new(standard_key(key), Blowfish.MODE_ECB)

    def encrypt_blocks(self, data):
        return _swap_words(self._cipher.encrypt(_swap_words(data)))

    def decrypt_blocks(self, data):
        return _swap_words(self._cipher.decrypt(_swap_words(data)))
