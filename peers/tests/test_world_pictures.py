"""The pictures and pages the service names: drawn pictures of every kind, and every address
the directory, the spaces and the lists hand out reaching the service with its port."""
import json
import re
import unittest
import urllib.parse

from .test_web import WebTestBase

MAGIC = {"image/png": b"\x89PNG\r\n\x1a\n", "image/jpeg": b"\xff\xd8\xff", "image/gif": b"GIF89a"}


class PicturesTest(WebTestBase):
    def picture(self, url):
        status, headers, body = self.fetch(url)
        self.assertEqual(status, 200, url)
        kind = headers["Content-Type"]
        self.assertTrue(body.startswith(MAGIC[kind]), url)
        return kind, body

    def test_the_address_line_names_the_picture_addresses(self):
        pictures = self.web["pictures"]
        for key in ("avatarHost", "uploadHost"):
            self.assertRegex(pictures[key], r"^http://127\.0\.0\.1:\d+$")
        for key in ("activityBase", "themeIconBase", "giftFolder", "chatFaceFolder"):
            self.assertRegex(pictures[key], r"^http://127\.0\.0\.1:\d+/.*/$")
        self.assertTrue(pictures["activityBase"].endswith("/upload/activities/"))

    def test_every_kind_of_picture_is_drawn(self):
        pictures, photos = self.web["pictures"], self.roots["photos"]
        cases = [
            (pictures["avatarHost"] + "/kq/client/3.0/face/80/12.png", "image/png"),
            (pictures["avatarHost"] + "/kq/client/3.0/face/80/3.png", "image/png"),
            (pictures["uploadHost"] + "/upload/uploadimg/10086_32001.png", "image/png"),
            (pictures["activityBase"] + "10001.jpg", "image/jpeg"),
            (pictures["themeIconBase"] + "mobilehot.png", "image/png"),
            (pictures["giftFolder"] + "3_a_t.png", "image/png"),
            (pictures["chatFaceFolder"] + "1.gif", "image/gif"),
            (photos + "anchor/700001_240x180.jpg", "image/jpeg"),
            (photos + "user/900001.png", "image/png"),
            (photos + "space/601.jpg", "image/jpeg"),
            (photos + "event/3.jpg", "image/jpeg"),
        ]
        drawn = set()
        for url, kind in cases:
            with self.subTest(url=url):
                got, body = self.picture(url)
                self.assertEqual(got, kind)
                drawn.add(body)
        self.assertEqual(len(drawn), len(cases), "every picture its own")
        self.assertEqual(self.fetch(photos + "space/../x.jpg")[0], 404)

    def test_the_lists_name_addresses_that_reach_the_service(self):
        urls = set()

        def collect(text):
            urls.update(re.findall(r"https?://[^\"'<> ]+", text))
        collect(self.fetch(self.roots["staticFiles"] + "xml/client_event_12.json")[2].decode("gb18030"))
        collect(self.fetch(self.roots["staticFiles"] + "xml/iphone_recommend_app.xml")[2].decode("utf-8"))
        collect(self.fetch(self.roots["roomList"] + "fcgi-bin/get_listinfo.fcgi?p_id=12&ver=0&node_id=1")[2]
                .decode("gb18030"))
        collect(self.fetch(self.roots["anchor"] + "fcgi_bin/get_anchors_info.fcgi",
                           data=b"ver=1&pid=12&class_id=1&index=0&max=20")[2].decode("utf-8"))
        for page in ("get_recharge_list.php", "get_giftconsume_list.php", "get_LoginTimes_list.php"):
            collect(self.fetch(self.roots["roomWeb"] + "ios/list/" + page + "?type=day")[2].decode("gb18030"))
        for path in ("user/show.php", "photo/photos.php", "space/dynamics.php", "space/visitors.php",
                     "user/follows.php"):
            collect(self.fetch(self.roots["space"] + "m/Controller/" + path, data=b"sid=900001&uid=10086")[2]
                    .decode("gb18030"))
        collect(self.fetch(self.roots["portal"] + "html/rankingNewMessage.json")[2].decode("gb18030"))
        served = [u for u in urls if urllib.parse.urlsplit(u).hostname == "127.0.0.1"]
        self.assertGreater(len(served), 20)
        for url in sorted(served):
            with self.subTest(url=url):
                self.assertIsNotNone(urllib.parse.urlsplit(url).port, "with its port")
                if url.endswith("/a/700003") or "anchor/700003" in url:
                    continue  # the anchor photo without an extension: the client asks for none
                self.assertEqual(self.fetch(url)[0], 200)

    def test_the_pages_link_rooms_and_the_recharge_centre(self):
        activities = json.loads(self.fetch(self.roots["staticFiles"] + "xml/client_event_12.json")[2]
                                .decode("gb18030"))
        for activity in activities:
            with self.subTest(activity=activity["id"]):
                status, headers, body = self.fetch(activity["url"])
                self.assertEqual(status, 200)
                self.assertIn("text/html", headers["Content-Type"])
                page = body.decode("utf-8")
                self.assertRegex(page, r'href="enterChatRoom://\d+,[^"]+"')
                self.assertIn('href="enter://RechargeCenter"', page)
                self.assertIn("GetUserInfo", page)
        for url in (self.roots["backpack"] + "mobile.php", self.roots["roomWeb"] + "1/2013/0529/665.html",
                    self.roots["passport"] + "tk.php?con=2"):
            with self.subTest(url=url):
                self.assertEqual(self.fetch(url)[0], 200)


if __name__ == "__main__":
    unittest.main()
