import os
import shutil
import subprocess
import tempfile
import threading
import unittest
import urllib.parse

from .test_web import WebTestBase
from .support import wait_for


def decode(data, suffix):
    """The frames of a picture as decoded by ffmpeg: a list of sets of (r, g, b)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "picture" + suffix)
        with open(path, "wb") as out:
            out.write(data)
        probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height", "-of", "csv=p=0", path],
                               capture_output=True, text=True, check=True)
        width, height = (int(v) for v in probe.stdout.strip().split(","))
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, check=True).stdout
    size = width * height * 3
    frames = [raw[i:i + size] for i in range(0, len(raw), size)]
    return (width, height), [{tuple(f[j:j + 3]) for j in range(0, len(f), 3)} for f in frames]


@unittest.skipUnless(shutil.which("ffmpeg") and shutil.which("ffprobe"), "ffmpeg decodes the pictures")
class EmotionPicturesTest(WebTestBase):
    def url(self, segment):
        return f"http://{self.web['host']}:{self.web['port']}/kq/EmotionsImage/{segment}"

    def emotion_requests(self):
        return [r for r in self.requests() if r["role"] == "kq"]

    def test_the_default_set_decodes_frame_by_frame(self):
        cases = [
            # name, content type, size, frames
            ("smile.gif", "image/gif", (24, 24), [{(255, 0, 0)}, {(0, 200, 0)}]),
            ("wave.gif", "image/gif", (24, 24), [{(0, 120, 255)}, {(255, 200, 0)}, {(200, 0, 200)}]),
            ("dance.png", "image/png", (32, 24), [{(0, 200, 0)}]),
        ]
        for name, kind, size, frames in cases:
            with self.subTest(name=name):
                status, headers, body = self.fetch(self.url(name))
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], kind)
                self.assertEqual(decode(body, os.path.splitext(name)[1]), (size, frames))
        self.assertEqual([(r["emotion"], r["served"]) for r in self.emotion_requests()],
                         [("smile.gif", "gif"), ("wave.gif", "gif"), ("dance.png", "png")])

    def test_scripted_pictures_are_added_or_replace_the_set(self):
        self.service.post("/web/emotionPictures", {"pictures": [
            {"name": "big.gif", "width": 300, "height": 200, "frames": [[1, 2, 3], [4, 5, 6], [1, 2, 3]]},
            {"name": "flag", "width": 5, "height": 3, "frames": [[9, 8, 7], [0, 0, 0]]}]})
        status, _, body = self.fetch(self.url("big.gif"))
        self.assertEqual(decode(body, ".gif"), ((300, 200), [{(1, 2, 3)}, {(4, 5, 6)}, {(1, 2, 3)}]))
        status, headers, body = self.fetch(self.url("flag"))
        self.assertEqual(headers["Content-Type"], "image/png", "not a .gif name: a PNG of the first frame")
        self.assertEqual(decode(body, ".png"), ((5, 3), [{(9, 8, 7)}]))
        self.assertEqual(self.fetch(self.url("smile.gif"))[0], 200, "added beside the default set")

        self.service.post("/web/emotionPictures", {"replace": True, "pictures": [{"name": "only.png"}]})
        self.assertEqual([self.fetch(self.url(n))[0] for n in ("only.png", "smile.gif", "big.gif")], [200, 404, 404])
        self.service.post("/reset")
        self.assertEqual([self.fetch(self.url(n))[0] for n in ("only.png", "smile.gif")], [404, 200],
                         "a reset brings the default set back")

    def test_pictures_that_cannot_be_made_are_refused(self):
        for entry in ({"name": ""}, {"name": "a/b.gif"}, {"name": "x.gif", "width": 0},
                      {"name": "x.gif", "height": 513}, {"name": "x.gif", "frames": [[1, 2]]},
                      {"name": "x.gif", "frames": [[0, 0, 256]]}, {"name": "x.gif", "frames": [[0, 0, 0]] * 65}):
            with self.subTest(entry=entry), self.assertRaises(Exception):
                self.service.post("/web/emotionPictures", {"pictures": [entry]})
        self.assertEqual(self.fetch(self.url("x.gif"))[0], 404)

    def test_a_name_is_one_segment_and_unknown_names_are_missing(self):
        cases = [
            # segment as sent, name recorded
            ("nothing.gif", "nothing.gif"),
            ("a%2Fsmile.gif", "a/smile.gif"),
            ("%2E%2E", ".."),
            ("smile.gif%3Fx%3D1", "smile.gif?x=1"),
            (urllib.parse.quote("微笑.gif"), "微笑.gif"),
        ]
        for segment, name in cases:
            with self.subTest(segment=segment):
                self.assertEqual(self.fetch(self.url(segment))[0], 404)
        self.assertEqual([(r["emotion"], r["served"], r["status"]) for r in self.emotion_requests()],
                         [(name, "missing", 404) for _, name in cases])

    def test_answers_on_request_then_the_picture_again(self):
        status, _, whole = self.fetch(self.url("heart.png"))
        self.assertEqual(status, 200)
        cases = [
            # answer, status, body check
            ("404", 404, lambda body: body == b"not found"),
            ("truncate", 200, lambda body: body == whole[:len(whole) // 2]),
            ("notImage", 200, lambda body: body.startswith(b"<html>")),
        ]
        for answer, status, check in cases:
            with self.subTest(answer=answer):
                self.service.post("/web/emotionAnswer", {"name": "heart.png", "answer": answer, "count": 2})
                for _ in range(2):
                    got, _, body = self.fetch(self.url("heart.png"))
                    self.assertEqual(got, status)
                    self.assertTrue(check(body), body[:40])
                self.assertEqual(self.fetch(self.url("heart.png"))[2], whole, "two answers, then the picture")
        recorded = self.emotion_requests()
        self.assertEqual([r.get("answer") or r.get("fault") for r in recorded],
                         [None, "404", "404", None, "truncate", "truncate", None, "notImage", "notImage", None])
        self.assertTrue(all(r["emotion"] == "heart.png" and r["served"] == "png" for r in recorded))

    def test_a_stalled_answer_waits_for_release_and_other_names_are_served(self):
        self.service.post("/web/emotionAnswer", {"name": "smile.gif", "answer": "stall"})
        outcome = {}

        def stalled():
            try:
                outcome["answer"] = self.fetch(self.url("smile.gif"))
            except Exception as error:  # the connection closes without an answer
                outcome["error"] = error
        thread = threading.Thread(target=stalled)
        thread.start()
        wait_for(lambda: self.emotion_requests())
        self.assertEqual(self.fetch(self.url("wave.gif"))[0], 200)
        self.assertTrue(thread.is_alive())
        self.service.post("/web/release")
        thread.join(5)
        self.assertFalse(thread.is_alive())
        self.assertIn("error", outcome)
        self.assertEqual(self.fetch(self.url("smile.gif"))[0], 200, "one stalled answer, then the picture")

    def test_an_answer_of_count_zero_lasts_until_reset(self):
        self.service.post("/web/emotionAnswer", {"name": "wave.gif", "answer": "404", "count": 0})
        self.assertEqual([self.fetch(self.url("wave.gif"))[0] for _ in range(3)], [404] * 3)
        self.assertEqual(self.fetch(self.url("smile.gif"))[0], 200, "other names are not touched")
        self.service.post("/reset")
        self.assertEqual(self.fetch(self.url("wave.gif"))[0], 200)

    def test_unknown_answers_are_refused(self):
        for args in ({"name": "smile.gif", "answer": "slow"}, {"answer": "404"},
                     {"name": "smile.gif", "answer": "404", "count": -1}):
            with self.subTest(args=args), self.assertRaises(Exception):
                self.service.post("/web/emotionAnswer", args)
        self.assertEqual(self.fetch(self.url("smile.gif"))[0], 200)


if __name__ == "__main__":
    unittest.main()
