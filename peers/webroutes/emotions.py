"""Emotion pictures: GET /kq/EmotionsImage/<name> answers the picture of that name.

The client reaches them as "http://<host>:<port>/kq/EmotionsImage/<name>" with the web
listener's host and port (the role "kq" also shows in the address line's roots).

Set        A scripted set of pictures, each of one colour per frame: a name ending in
           ".gif" is a GIF (every frame, looping, with a delay of 10 hundredths), any
           other name a PNG of the first frame. DEFAULT_SET is served after every reset.
           control emotionPictures {"pictures": [{"name": "x.gif", "width": 24,
                   "height": 24, "frames": [[r, g, b], ...]}], "replace": false}
                   adds the pictures (replaces the set with "replace": true)
Answers    a name of the set: its bytes (image/gif or image/png); any other name: 404.
           control emotionAnswer {"name": "x.gif", "answer": "404" | "stall" |
                   "truncate" | "notImage", "count": 1}
                   the next `count` requests of that name (0: every one until reset)
                   get a 404, no answer until "release", the first half of the
                   picture with a Content-Length that matches it, or an HTML page
                   answered with status 200; "stall" and "truncate" are the transport's
                   faults (POST /web/script), so "clear" drops them too
Recording  every request is recorded with "emotion": the name (its one path segment,
           percent-decoded), "served": "gif", "png" or "missing", and "answer" ("404",
           "notImage") or "fault" ("stall", "truncate") when one was scripted.
"""
import struct
import threading
import urllib.parse
import zlib

from .. import imagery
from ..base import CommandError
from ..web import bytes_response, text_response

ROLE = "kq"
FOLDER = "EmotionsImage/"
GIF_DELAY = 10  # hundredths of a second
ANSWERS = ("404", "stall", "truncate", "notImage")
MAX_SIDE = 512
MAX_FRAMES = 64

DEFAULT_SET = [
    {"name": "smile.gif", "width": 24, "height": 24, "frames": [[255, 0, 0], [0, 200, 0]]},
    {"name": "wave.gif", "width": 24, "height": 24, "frames": [[0, 120, 255], [255, 200, 0], [200, 0, 200]]},
    {"name": "heart.png", "width": 24, "height": 24, "frames": [[230, 30, 80]]},
    {"name": "dance.png", "width": 32, "height": 24, "frames": [[0, 200, 0]]},
]


# --- pictures -------------------------------------------------------------------------

def gif(width, height, frames, delay=GIF_DELAY):
    """A looping GIF whose frames are each filled with one colour (r, g, b)."""
    palette = []
    for colour in frames:
        if tuple(colour) not in palette:
            palette.append(tuple(colour))
    indices = [bytes([palette.index(tuple(colour))]) * (width * height) for colour in frames]
    return imagery.encode_gif(width, height, palette, indices, delay)


def png(width, height, colour):
    """An opaque RGB PNG filled with one colour."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    row = b"\x00" + bytes(colour) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def _picture(entry):
    """(name, bytes, kind) of one entry of the set; CommandError when it cannot be made."""
    name = str(entry.get("name", ""))
    width, height = int(entry.get("width", 24)), int(entry.get("height", 24))
    frames = entry.get("frames") or [[255, 0, 0]]
    if not name or "/" in name:
        raise CommandError(f"a picture needs a name of one path segment, not {name!r}")
    if not (0 < width <= MAX_SIDE and 0 < height <= MAX_SIDE) or len(frames) > MAX_FRAMES:
        raise CommandError(f"picture {name!r}: sides 1-{MAX_SIDE}, at most {MAX_FRAMES} frames")
    colours = []
    for colour in frames:
        if len(colour) != 3 or not all(0 <= int(c) <= 255 for c in colour):
            raise CommandError(f"picture {name!r}: a frame is [r, g, b] of 0-255, not {colour!r}")
        colours.append([int(c) for c in colour])
    if name.lower().endswith(".gif"):
        return name, gif(width, height, colours), "gif"
    return name, png(width, height, colours[0]), "png"


# --- routes ---------------------------------------------------------------------------

def register(web):
    web.role(ROLE)
    guard = threading.Lock()  # the area's state (web.state hands it out, reset empties it)

    def pictures():
        state = web.state("emotions")
        with guard:
            if "set" not in state:
                state["set"] = dict((name, (data, kind)) for name, data, kind in map(_picture, DEFAULT_SET))
            return state["set"]

    def take_answer(name):
        """The kind of the next scripted "404" or "notImage" answer of a name, if any."""
        answers = web.state("emotions").setdefault("answers", {})
        with guard:
            queue = answers.get(name)
            if not queue:
                return None
            entry = queue[0]
            if entry["count"] > 0:
                entry["count"] -= 1
                if entry["count"] == 0:
                    queue.pop(0)
            return entry["answer"]

    @web.route(ROLE, FOLDER + "*")
    def emotion(request):
        segment = request.raw_path.partition("?")[0].split("/" + FOLDER, 1)[-1]
        name = urllib.parse.unquote(segment, errors="replace")
        request.note("emotion", name)
        pictures_now = pictures()
        with guard:
            found = pictures_now.get(name)
        request.note("served", "missing" if found is None else found[1])
        scripted = take_answer(name)
        if scripted is not None:
            request.note("answer", scripted)
        if scripted == "404":
            return text_response("not found", charset="utf-8", status=404)
        if scripted == "notImage":
            return text_response("<html><body>not a picture</body></html>", charset="utf-8")
        if found is None:
            return text_response(f"no picture {name}", charset="utf-8", status=404)
        data, kind = found
        return bytes_response(data, f"image/{kind}")

    def set_pictures(args):
        made = dict((name, (data, kind)) for name, data, kind in map(_picture, args.get("pictures", [])))
        current = pictures()
        with guard:
            if args.get("replace"):
                current.clear()
            current.update(made)
            return {"pictures": sorted(current)}

    def answer(args):
        name = str(args.get("name", ""))
        kind = args.get("answer")
        count = int(args.get("count", 1))
        if not name or kind not in ANSWERS or count < 0:
            raise CommandError(f"emotionAnswer needs a name, an answer of {ANSWERS} and a count >= 0")
        if kind in ("stall", "truncate"):  # the transport's faults, on the picture's answer
            return web.cmd_script({"route": f"{ROLE}/{FOLDER}{name}", "fault": kind, "count": count})
        answers = web.state("emotions").setdefault("answers", {})
        with guard:
            queue = answers.setdefault(name, [])
            queue.append({"answer": kind, "count": count})
            return {"queued": len(queue)}

    web.control("emotionPictures", set_pictures)
    web.control("emotionAnswer", answer)
