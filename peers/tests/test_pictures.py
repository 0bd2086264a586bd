import struct
import unittest
import zlib

from .test_web import WebTestBase


def decode(data):
    """(width, height, channels, rows of pixel tuples) of a PNG of 8-bit RGB or RGBA rows with
    no filter, as this service writes them."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    assert depth == 8 and kind in (2, 6)
    channels = 3 if kind == 2 else 4
    idat = data.index(b"IDAT")
    length = struct.unpack(">I", data[idat - 4:idat])[0]
    raw = zlib.decompress(data[idat + 4:idat + 4 + length])
    stride = 1 + channels * width
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        assert line[0] == 0
        rows.append([tuple(line[1 + channels * x:1 + channels * (x + 1)]) for x in range(width)])
    return width, height, channels, rows


class PicturesTest(WebTestBase):
    def test_every_number_has_its_own_colour(self):
        seen = set()
        for n in (0, 1, 57, 199):
            with self.subTest(n=n):
                status, headers, body = self.fetch(self.roots["pictures"] + f"{n}.png")
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "image/png")
                width, height, _, rows = decode(body)
                self.assertEqual((width, height), (240, 180))
                middle = rows[height // 2][width // 2]
                self.assertEqual(middle, (n % 256, (255 - n) % 256, (n * 7) % 256))
                # a photo, not a flat square
                self.assertGreater(len({p for row in rows[::9] for p in row[::9]}), 10)
                seen.add(middle)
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
        self.assertEqual(decode(body)[3][90][120], (3, 252, 21))


if __name__ == "__main__":
    unittest.main()
