import hashlib
import json
import urllib.parse

from .test_web import WebTestBase


class SharingTest(WebTestBase):
    def post(self, path, fields):
        body = urllib.parse.urlencode(fields).encode()
        status, _, answer = self.fetch(self.roots["outsideLogin"] + path, data=body)
        self.assertEqual(status, 200, answer)
        return json.loads(answer)

    def twitter_token(self):
        answer = json.loads(self.fetch(self.roots["outsideLogin"] + "twitter/authorize?consumer_key=k")[2])
        return answer["oauth_token"]

    def test_every_post_is_recorded_with_text_digest_and_fields(self):
        picture = b"\x89PNG\r\n\x1a\n\x00\xff\xfe"
        token = self.twitter_token()
        cases = [
            ("facebook/dialog/share", [("call_id", "c1"), ("link", "http://x/app"), ("name", "Lumora"),
                                       ("description", "你好 world")], "你好 world", b""),
            ("facebook/sheet/share", [("text", "图"), ("image", picture), ("url", "http://x")], "图", picture),
            ("facebook/graph/me/photos", [("message", "m"), ("picture", picture), ("method", "POST")], "m", picture),
            ("twitter/statuses/update", [("oauth_token", token), ("status", "推文")], "推文", b""),
            ("twitter/statuses/update_with_media", [("oauth_token", token), ("status", "pic"), ("media", picture)],
             "pic", picture),
        ]
        for path, fields, text, image in cases:
            with self.subTest(path=path):
                self.assertEqual(self.post(path, fields)["outcome"], "success")
                record = self.requests()[-1]
                self.assertEqual(record["shareText"], text)
                self.assertEqual(record["imageDigest"], hashlib.sha256(image).hexdigest() if image else "")
                self.assertEqual(record["imageSize"], len(image))
                self.assertNotIn("in_reply_to_status_id", [k for k, _ in record["shareFields"]])

    def test_twitter_needs_an_issued_token(self):
        answer = self.post("twitter/statuses/update", [("oauth_token", "made-up"), ("status", "x")])
        self.assertEqual((answer["outcome"], answer["code"]), ("failure", 89))
        self.assertFalse(self.requests()[-1]["tokenKnown"])

    def test_scripted_outcomes_per_target(self):
        cases = [("facebookSheet", "facebook/sheet/share", "cancel"),
                 ("facebookGraph", "facebook/graph/me/photos", "failure"),
                 ("facebookDialog", "facebook/dialog/share", "refused")]
        for target, path, outcome in cases:
            with self.subTest(target=target):
                self.service.post("/web/shareNext", {"target": target, "outcome": outcome})
                self.assertEqual(self.post(path, [("text", "t")])["outcome"], outcome)
                self.assertEqual(self.post(path, [("text", "t")])["outcome"], "success")
