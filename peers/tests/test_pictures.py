import struct
import unittest
import zlib

from .test_web import WebTestBase


def pixels(data):
    """(width, height, first pixel) of an RGB PNG of one IDAT chunk."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", data[16:24])
    idat = data.index(b"IDAT")
    length = struct.unpack(">I", data[idat - 4:idat])[0]
    raw = zlib.decompress(data[idat + 4:idat + 4 + length])
    return width, height, tuple(raw[1:4])


class PicturesTest(WebTestBase):
    def test_every_number_has_its_own_colour(self):
        seen = set()
        for n in (0, 1, 57, 199):
            with self.subTest(n=n):
                status, headers, body = self.fetch(self.roots["pictures"] + f"{n}.png")
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "image/png")
                width, height, first = pixels(body)
                self.assertEqual((width, height), (4, 4))
                self.assertEqual(first, (n % 256, (255 - n) % 256, (n * 7) % 256))
                seen.add(first)
        self.assertEqual(len(seen), 4)

    def test_the_anchor_list_size_is_the_same_picture(self):
        _, _, plain = self.fetch(self.roots["pictures"] + "12.png")
        status, _, sized = self.fetch(self.roots["pictures"] + "12_240x180.png")
        self.assertEqual((status, sized), (200, plain))

    def test_outside_the_range_is_404_and_scripts_apply(self):
        status, _, _ = self.fetch(self.roots["pictures"] + "200.png")
        self.assertEqual(status, 404)
        self.script(route="pictures/3.png", body="<html>gone</html>", type="text", charset="utf-8")
        status, _, body = self.fetch(self.roots["pictures"] + "3.png")
        self.assertEqual((status, body), (200, b"<html>gone</html>"))
        status, _, body = self.fetch(self.roots["pictures"] + "3.png")
        self.assertEqual(pixels(body)[2], (3, 252, 21))


if __name__ == "__main__":
    unittest.main()
