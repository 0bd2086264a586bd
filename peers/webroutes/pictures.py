"""A picture host for tests of the client's image downloads: /pictures/<n>.png for n from 0
to 199 answers a 240 x 180 PNG photo whose middle (a framed square) is a colour of its own
for every n (red n, green 255 - n, blue n * 7 mod 256); /pictures/<n>_240x180.png, the size
the anchor lists ask for, answers the same picture. Pictures are drawn on first request. 404, data that is no picture and stalls are scripted on
a route as for any other (POST /web/script)."""
import struct
import zlib

from .. import imagery
from ..web import bytes_response

COUNT = 200


def colour(n):
    return (n % 256, (255 - n) % 256, (n * 7) % 256)


def png(width, height, rgb):
    """An RGB PNG of one colour."""
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    row = b"\x00" + bytes(rgb) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def register(web):
    web.role("pictures")
    def picture(n):
        def handler(_request):
            data, kind = imagery.GALLERY.png(("pictures", n), lambda: imagery.photo_of_colour(colour(n)))
            return bytes_response(data, kind)
        return handler

    for n in range(COUNT):
        for name in (f"{n}.png", f"{n}_240x180.png"):
            web.route("pictures", name, picture(n))
