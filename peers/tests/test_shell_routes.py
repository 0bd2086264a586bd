import json
import urllib.error
import urllib.parse

from .test_web import WebTestBase


class ShellRoutesTest(WebTestBase):
    def test_install_ping_is_recorded_with_its_key_and_fields(self):
        url = self.roots["tracking"] + "ping/0123abcd/?" + urllib.parse.urlencode(
            {"devicename": "我的 phone", "mac": "ID-1"})
        status, _, body = self.fetch(url)
        self.assertEqual((status, body), (200, b"ok"))
        [record] = self.requests()
        self.assertEqual(record["path"], "ping/0123abcd/")
        self.assertEqual(record["trackingKey"], "0123abcd")
        self.assertEqual(record["query"], [["devicename", "我的 phone"], ["mac", "ID-1"]])

    def test_prefix_routes_leave_other_paths_unknown(self):
        status, _, _ = self.fetch(self.roots["tracking"] + "pong/x")
        self.assertEqual(status, 404)

    def test_activity_pictures_by_mode(self):
        url = self.roots["images"] + "upload/activities/1234.jpg"
        status, headers, body = self.fetch(url)
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/jpeg")
        self.assertEqual(body[:2], b"\xff\xd8")
        cases = [("missing", 404, None), ("notPicture", 200, b"<html>not a picture</html>"), ("picture", 200, None)]
        for mode, expected_status, expected_body in cases:
            with self.subTest(mode=mode):
                self.service.post("/web/imagesAnswer", {"mode": mode})
                status, _, body = self.fetch(url)
                self.assertEqual(status, expected_status)
                if expected_body is not None:
                    self.assertEqual(body, expected_body)
        status, _, _ = self.fetch(self.roots["images"] + "upload/activities/abc.jpg")
        self.assertEqual(status, 404)
        self.assertEqual(self.requests()[-1]["roomId"], "abc")

    def test_unknown_picture_mode_is_refused(self):
        with self.assertRaises(urllib.error.HTTPError):
            self.service.post("/web/imagesAnswer", {"mode": "sideways"})

    def test_share_answers_by_fields(self):
        cases = [
            ({"appkey": "k", "platform": "qzone", "text": "hi", "picture": "00ff", "wxtype": "2"}, 200),
            ({"appkey": "k", "platform": "myspace", "text": "hi"}, 400),
            ({"appkey": "k", "platform": "qzone"}, 400),
        ]
        for fields, code in cases:
            with self.subTest(fields=fields):
                status, _, body = self.fetch(self.roots["share"] + "share", data=urllib.parse.urlencode(fields).encode())
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(body)["code"], code)
                self.assertEqual(self.requests()[-1]["shareCode"], code)
