"""Pictures the service hands out: portraits, photos, room pictures, theme icons, flowers.

Every picture is drawn from a seed on a small RGB canvas (gradients, shapes and initials
in a 5 x 7 dot font), so the same name always gives the same picture and different names
look different. PNG and GIF are written here; JPEG is made from the PNG by Debian's ffmpeg
once and kept in the media cache folder ($PEERS_MEDIA_CACHE, else <tmp>/peers-media-<uid>),
shared by every run and process. Pictures are kept in memory once drawn.
"""
import fcntl
import hashlib
import math
import os
import random
import shutil
import struct
import subprocess
import threading
import zlib

from .mediastreams import cache_dir

# A 5 x 7 dot font: a row a string of five cells.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "#": ["01010", "01010", "11111", "01010", "11111", "01010", "01010"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "?": ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
    " ": ["00000"] * 7,
}

# Soft colours the gradients are drawn from.
PALETTE = [(236, 112, 99), (175, 122, 197), (84, 153, 199), (72, 201, 176), (244, 208, 63),
           (235, 152, 78), (93, 109, 126), (220, 118, 151), (46, 134, 193), (39, 174, 96),
           (202, 111, 30), (125, 60, 152), (23, 165, 137), (192, 57, 43), (52, 73, 94),
           (241, 148, 138)]


class Canvas:
    """RGB pixels, rows of bytearrays."""

    def __init__(self, width, height, colour=(255, 255, 255)):
        self.width, self.height = width, height
        self.rows = [bytearray(bytes(colour) * width) for _ in range(height)]

    def set(self, x, y, colour, alpha=1.0):
        if 0 <= x < self.width and 0 <= y < self.height:
            row, at = self.rows[y], 3 * x
            if alpha >= 1.0:
                row[at:at + 3] = bytes(colour)
            else:
                for i in range(3):
                    row[at + i] = int(row[at + i] * (1 - alpha) + colour[i] * alpha)

    def gradient(self, top, bottom, diagonal=False):
        for y in range(self.height):
            for x in range(self.width) if diagonal else (None,):
                share = (y + (x or 0)) / max(1, self.height + (self.width if diagonal else 0) - 2)
                colour = bytes(int(a + (b - a) * share) for a, b in zip(top, bottom))
                if x is None:
                    self.rows[y][:] = colour * self.width
                else:
                    self.rows[y][3 * x:3 * x + 3] = colour

    def rect(self, left, top, width, height, colour, alpha=1.0):
        for y in range(max(0, top), min(self.height, top + height)):
            for x in range(max(0, left), min(self.width, left + width)):
                self.set(x, y, colour, alpha)

    def circle(self, cx, cy, radius, colour, alpha=1.0):
        for y in range(max(0, int(cy - radius)), min(self.height, int(cy + radius) + 1)):
            for x in range(max(0, int(cx - radius)), min(self.width, int(cx + radius) + 1)):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.set(x, y, colour, alpha)

    def text(self, text, cx, cy, scale, colour, alpha=1.0):
        """Dot-font text centred on (cx, cy); unknown characters show as "?"."""
        glyphs = [FONT.get(c.upper(), FONT["?"]) for c in text]
        width = (6 * len(glyphs) - 1) * scale
        left, top = int(cx - width / 2), int(cy - 7 * scale / 2)
        for index, glyph in enumerate(glyphs):
            for row, bits in enumerate(glyph):
                for column, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(left + (6 * index + column) * scale, top + row * scale, scale, scale,
                                  colour, alpha)

    def polygon(self, points, colour, alpha=1.0):
        """Fills the polygon of (x, y) corners (even-odd rule, pixel centres)."""
        top = max(0, int(min(y for _, y in points)))
        bottom = min(self.height - 1, int(max(y for _, y in points)) + 1)
        for y in range(top, bottom + 1):
            centre, crossings = y + 0.5, []
            for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
                if (y1 <= centre < y2) or (y2 <= centre < y1):
                    crossings.append(x1 + (centre - y1) * (x2 - x1) / (y2 - y1))
            crossings.sort()
            for left, right in zip(crossings[::2], crossings[1::2]):
                for x in range(max(0, int(math.ceil(left - 0.5))), min(self.width, int(math.floor(right - 0.5)) + 1)):
                    self.set(x, y, colour, alpha)

    def line(self, x1, y1, x2, y2, width, colour, alpha=1.0):
        """A straight stroke of the given width with round ends."""
        steps = max(1, int(2 * math.hypot(x2 - x1, y2 - y1)))
        for step in range(steps + 1):
            share = step / steps
            self.circle(x1 + (x2 - x1) * share, y1 + (y2 - y1) * share, width / 2, colour, alpha)

    def png(self, transparent=None):
        """PNG bytes; with `transparent`, pixels of exactly that colour are see-through (RGBA)."""
        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        if transparent is not None:
            key = bytes(transparent)
            rows = []
            for row in self.rows:
                out = bytearray(b"\x00")
                for at in range(0, len(row), 3):
                    pixel = bytes(row[at:at + 3])
                    out += pixel + (b"\x00" if pixel == key else b"\xff")
                rows.append(bytes(out))
            header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
            return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6))
                    + chunk(b"IEND", b""))
        raw = b"".join(b"\x00" + bytes(row) for row in self.rows)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                + chunk(b"IEND", b""))


def _rng(seed):
    return random.Random(hashlib.sha1(str(seed).encode("utf-8")).digest())


def initials_of(name):
    """Up to two letters or digits of a name that the dot font can draw ("#" for none)."""
    words = [w for w in "".join(c if c.isascii() and c.isalnum() else " " for c in str(name)).split()]
    if len(words) >= 2:
        return (words[0][0] + words[1][0]).upper()
    if words:
        return words[0][:2].upper()
    return "#"


def portrait(seed, initials, size=80):
    """A face-sized picture: a diagonal gradient, a few soft shapes, the initials."""
    rng = _rng(("portrait", seed))
    first, second = rng.sample(PALETTE, 2)
    canvas = Canvas(size, size)
    canvas.gradient(first, second, diagonal=True)
    for _ in range(3):
        shape_colour = rng.choice([(255, 255, 255), (0, 0, 0)])
        if rng.random() < 0.5:
            canvas.circle(rng.randrange(size), rng.randrange(size), rng.randrange(size // 8, size // 3),
                          shape_colour, 0.18)
        else:
            canvas.rect(rng.randrange(size), rng.randrange(size), rng.randrange(size // 6, size // 2),
                        rng.randrange(size // 6, size // 2), shape_colour, 0.15)
    text = initials[:2]
    scale = max(1, (size * 2 // 3) // max(1, 6 * len(text) - 1))
    canvas.text(text, size / 2 + 1, size / 2 + 1, scale, (0, 0, 0), 0.25)
    canvas.text(text, size / 2, size / 2, scale, (255, 255, 255))
    return canvas


def scenery(seed, caption="", width=240, height=180):
    """A photo-like picture: sky, a sun or moon, rolling hills, a caption."""
    rng = _rng(("scenery", seed))
    sky_top, sky_bottom = rng.sample(PALETTE, 2)
    canvas = Canvas(width, height)
    canvas.gradient(sky_top, sky_bottom)
    canvas.circle(rng.randrange(width // 5, width * 4 // 5), rng.randrange(height // 6, height // 2),
                  rng.randrange(height // 10, height // 5), (255, 244, 214), 0.85)
    for layer in range(2):
        ground = tuple(max(0, c - 40 * (layer + 1)) for c in rng.choice(PALETTE))
        phase, amplitude = rng.random() * 6.28, rng.randrange(height // 16, height // 7)
        base = height * (0.62 + 0.14 * layer)
        wave = rng.uniform(1.0, 3.0)
        for x in range(width):
            crest = int(base + amplitude * math.sin(phase + wave * 6.28 * x / width))
            for y in range(max(0, crest), height):
                canvas.rows[y][3 * x:3 * x + 3] = bytes(ground)
    if caption:
        canvas.text(caption, width / 2, height - 12, 2, (255, 255, 255), 0.9)
    return canvas


def badge(seed, text, width=60, height=60):
    """An icon: a round badge of one colour with a short text."""
    rng = _rng(("badge", seed))
    colour = rng.choice(PALETTE)
    canvas = Canvas(width, height, (255, 255, 255))
    canvas.circle(width / 2, height / 2, min(width, height) / 2 - 1, colour)
    canvas.circle(width / 2 - width / 8, height / 2 - height / 8, min(width, height) / 5, (255, 255, 255), 0.25)
    scale = max(1, (width // 2) // max(1, 6 * len(text) - 1))
    canvas.text(text, width / 2, height / 2, scale, (255, 255, 255))
    return canvas


def flower(seed, size=24):
    """A small flower: petals round a yellow heart on white."""
    rng = _rng(("flower", seed))
    petal = rng.choice(PALETTE)
    canvas = Canvas(size, size)
    for step in range(6):
        angle = step * math.pi / 3
        canvas.circle(size / 2 + size / 4 * math.cos(angle), size / 2 + size / 4 * math.sin(angle), size / 5, petal)
    canvas.circle(size / 2, size / 2, size / 6, (250, 215, 60))
    return canvas


# Gift pictures are drawn on this colour, which their PNG makes see-through.
GIFT_BACKDROP = (255, 0, 255)


def _star(cx, cy, outer, inner, points=5, turn=-math.pi / 2):
    corners = []
    for step in range(2 * points):
        radius = outer if step % 2 == 0 else inner
        angle = turn + step * math.pi / points
        corners.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return corners


def _rose(c):
    c.line(32, 60, 32, 30, 4, (46, 125, 50))
    c.polygon([(32, 48), (14, 38), (22, 52)], (67, 160, 71))
    c.polygon([(32, 44), (50, 34), (44, 50)], (67, 160, 71))
    for dx, dy, r in ((-9, -2, 10), (9, -2, 10), (0, -10, 11), (0, 4, 10)):
        c.circle(32 + dx, 22 + dy, r, (198, 40, 40))
    c.circle(32, 20, 7, (229, 57, 53))
    c.circle(32, 20, 3, (140, 20, 30))


def _car(c):
    c.polygon([(18, 30), (24, 18), (42, 18), (50, 30)], (211, 47, 47))
    c.polygon([(23, 29), (27, 21), (33, 21), (33, 29)], (187, 222, 251))
    c.polygon([(36, 29), (36, 21), (41, 21), (46, 29)], (187, 222, 251))
    c.rect(4, 30, 56, 14, (229, 57, 53))
    c.rect(56, 33, 4, 4, (255, 235, 59))
    c.rect(4, 33, 3, 4, (255, 138, 101))
    for x in (16, 48):
        c.circle(x, 45, 8, (33, 33, 33))
        c.circle(x, 45, 3.5, (189, 189, 189))


def _lucky_star(c):
    c.polygon(_star(32, 34, 29, 12), (251, 192, 45))
    c.polygon(_star(32, 34, 20, 8), (255, 235, 59))
    c.circle(26, 28, 3, (255, 255, 255), 0.8)


def _burst(c, cx, cy, radius, colours, rays):
    for ray in range(rays):
        angle = ray * 2 * math.pi / rays
        colour = colours[ray % len(colours)]
        x, y = cx + radius * math.cos(angle), cy + radius * math.sin(angle)
        c.line(cx + 0.3 * radius * math.cos(angle), cy + 0.3 * radius * math.sin(angle), x, y, 2.5, colour)
        c.circle(x, y, 2.5, colour)
    c.circle(cx, cy, radius / 6, (255, 245, 157))


def _big_fireworks(c):
    _burst(c, 24, 24, 20, [(229, 57, 53), (255, 193, 7), (66, 165, 245), (102, 187, 106)], 12)
    _burst(c, 46, 40, 14, [(171, 71, 188), (255, 112, 67), (38, 198, 218)], 9)
    _burst(c, 18, 50, 9, [(255, 235, 59), (239, 83, 80)], 7)


def _small_firework(c):
    _burst(c, 36, 22, 16, [(255, 193, 7), (239, 83, 80), (66, 165, 245)], 10)
    c.line(14, 58, 26, 38, 4, (141, 110, 99))
    c.polygon([(24, 34), (30, 37), (27, 42), (21, 39)], (229, 57, 53))


def _microphone(c):
    c.line(32, 40, 32, 56, 5, (97, 97, 97))
    c.rect(22, 57, 21, 4, (66, 66, 66))
    c.line(18, 24, 18, 32, 3, (120, 120, 120))
    c.line(46, 24, 46, 32, 3, (120, 120, 120))
    c.line(18, 32, 32, 42, 3, (120, 120, 120))
    c.line(46, 32, 32, 42, 3, (120, 120, 120))
    c.line(32, 14, 32, 30, 20, (84, 110, 122))
    for y in range(8, 38, 5):
        c.rect(22, y, 21, 1, (55, 71, 79))


def _shoe(c):
    c.polygon([(6, 40), (10, 30), (24, 34), (40, 42), (58, 40), (60, 48), (8, 50)], (236, 64, 122))
    c.polygon([(10, 30), (14, 22), (22, 24), (24, 34)], (244, 143, 177))
    c.rect(50, 48, 6, 12, (173, 20, 87))
    c.rect(6, 50, 40, 3, (136, 14, 79))
    c.circle(30, 38, 3, (255, 255, 255))


def _brush(c):
    c.line(52, 8, 30, 36, 6, (141, 85, 36))
    c.line(30, 36, 25, 43, 8, (189, 189, 189))
    c.polygon([(20, 40), (29, 46), (14, 60), (8, 58), (10, 52)], (30, 136, 229))
    c.circle(44, 54, 5, (244, 67, 54))
    c.circle(54, 46, 4, (255, 202, 40))


def _box(c):
    c.rect(10, 26, 44, 32, (67, 160, 71))
    c.rect(7, 18, 50, 10, (102, 187, 106))
    c.rect(29, 18, 6, 40, (255, 213, 79))
    c.circle(24, 14, 6, (255, 213, 79))
    c.circle(40, 14, 6, (255, 213, 79))


GIFT_DRAWINGS = {"rose": _rose, "car": _car, "lucky star": _lucky_star, "big fireworks": _big_fireworks,
                 "small firework": _small_firework, "microphone": _microphone, "dance shoe": _shoe,
                 "paint brush": _brush, "gift box": _box}


def gift(kind):
    """A 64 x 64 picture of a gift on GIFT_BACKDROP (png(transparent=GIFT_BACKDROP)); unknown
    kinds are a gift box."""
    canvas = Canvas(64, 64, GIFT_BACKDROP)
    GIFT_DRAWINGS.get(kind, _box)(canvas)
    return canvas


def photo_of_colour(colour, width=240, height=180):
    """A photo-like picture whose middle is exactly `colour`: a sky in its tints, hills, and a
    framed square of the colour itself in the middle."""
    light = tuple(min(255, c + (255 - c) // 2) for c in colour)
    dark = tuple(c // 2 for c in colour)
    canvas = Canvas(width, height)
    canvas.gradient(light, tuple(min(255, c + (255 - c) // 5) for c in colour))
    canvas.circle(width * 0.8, height * 0.22, height * 0.1, (255, 244, 214))
    for x in range(width):
        crest = int(height * 0.7 + height * 0.08 * math.sin(6.28 * x / width * 1.5))
        for y in range(max(0, crest), height):
            canvas.rows[y][3 * x:3 * x + 3] = bytes(dark)
    side = min(width, height) // 2
    canvas.rect((width - side) // 2 - 3, (height - side) // 2 - 3, side + 6, side + 6, (255, 255, 255))
    canvas.rect((width - side) // 2, (height - side) // 2, side, side, colour)
    return canvas


# --- GIF ------------------------------------------------------------------------------

def gif(canvases, delay=20):
    """A looping GIF of the canvases (each reduced to at most 256 colours by rounding)."""
    width, height = canvases[0].width, canvases[0].height
    frames, palette, index_of = [], [], {}
    for canvas in canvases:
        indices = bytearray()
        for row in canvas.rows:
            for at in range(0, len(row), 3):
                colour = (row[at] & 0xF8, row[at + 1] & 0xF8, row[at + 2] & 0xF8)
                code = index_of.get(colour)
                if code is None:
                    if len(palette) == 256:
                        code = min(range(256), key=lambda i: sum(abs(a - b) for a, b in zip(palette[i], colour)))
                    else:
                        code = len(palette)
                        palette.append(colour)
                    index_of[colour] = code
                indices.append(code)
        frames.append(bytes(indices))
    return encode_gif(width, height, palette, frames, delay)


def encode_gif(width, height, palette, frames, delay):
    """A looping GIF of frames of colour indices into the palette of (r, g, b)."""
    depth = 1
    while (1 << depth) < len(palette):
        depth += 1
    table = b"".join(bytes(c) for c in palette) + bytes(3 * ((1 << depth) - len(palette)))
    min_size = max(2, depth)
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (depth - 1), 0, 0) + table
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for indices in frames:
        data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x04, delay, 0, 0)
        data += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        code = _lzw(indices, min_size)
        data += bytes([min_size]) + b"".join(bytes([len(code[i:i + 255])]) + code[i:i + 255]
                                             for i in range(0, len(code), 255)) + b"\x00"
    data += b"\x3B"
    return bytes(data)


def _lzw(indices, min_size):
    """GIF's variable-length LZW code stream of the colour indices (bytes)."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, count = bytearray(), 0, 0

    def emit(code, size):
        nonlocal bits, count
        bits |= code << count
        count += size
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_size + 1

    table, next_code, size = fresh()
    emit(clear, size)
    word = b""
    for index in indices:
        longer = word + bytes([index])
        if longer in table:
            word = longer
            continue
        emit(table[word], size)
        if next_code == 4096:  # the table is full: start again
            emit(clear, size)
            table, next_code, size = fresh()
        else:
            table[longer] = next_code
            next_code += 1
            if next_code - 1 == (1 << size) and size < 12:
                size += 1
        word = bytes([index])
    if word:
        emit(table[word], size)
    emit(end, size)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


# --- JPEG (through ffmpeg, cached on disk) ------------------------------------------------

class PictureError(Exception):
    """A picture that could not be made."""


def jpeg(png_bytes):
    """The JPEG of a PNG: made once by ffmpeg and kept in the cache folder."""
    digest = hashlib.sha1(png_bytes).hexdigest()[:20]
    path = os.path.join(cache_dir(), f"picture-{digest}.jpg")
    if os.path.exists(path):
        with open(path, "rb") as cached:
            return cached.read()
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        raise PictureError("ffmpeg is not installed")
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(path):
            partial = f"{path}.{os.getpid()}.{threading.get_ident()}.part"
            run = subprocess.run([ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-f", "png_pipe", "-i", "-",
                                  "-q:v", "4", "-f", "mjpeg", partial],
                                 input=png_bytes, capture_output=True, timeout=60)
            if run.returncode != 0 or not os.path.exists(partial):
                raise PictureError(f"ffmpeg failed: {run.stderr.decode(errors='replace').strip()[-300:]}")
            os.replace(partial, path)
    with open(path, "rb") as made:
        return made.read()


class Gallery:
    """Drawn pictures by key, made once per process (and JPEGs once per cache folder)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pictures = {}

    def get(self, key, make):
        """(bytes, content type) of the picture for key; make() -> (bytes, content type)."""
        with self.lock:
            found = self.pictures.get(key)
        if found is not None:
            return found
        made = make()
        with self.lock:
            return self.pictures.setdefault(key, made)

    def png(self, key, draw, transparent=None):
        return self.get(key, lambda: (draw().png(transparent), "image/png"))

    def jpeg(self, key, draw):
        return self.get(key, lambda: (jpeg(draw().png()), "image/jpeg"))

    def gif(self, key, draw_frames):
        return self.get(key, lambda: (gif(draw_frames()), "image/gif"))


GALLERY = Gallery()
