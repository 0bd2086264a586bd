import json
import urllib.parse

from .test_web import WebTestBase


class ShowwallDetailsTest(WebTestBase):
    def setUp(self):
        super().setUp()
        self.service.post("/web/showwallDetails")

    def space(self, path, **fields):
        body = urllib.parse.urlencode(fields).encode()
        status, _, answer = self.fetch(self.roots["space"] + "m/Controller/" + path, data=body)
        self.assertEqual(status, 200)
        return json.loads(answer.decode("gb18030"))

    def rose(self, path, **query):
        status, _, answer = self.fetch(self.roots["rose"] + "fcgi-bin/" + path + "?" + urllib.parse.urlencode(query))
        self.assertEqual(status, 200)
        return json.loads(answer.decode("gb18030"))

    def test_threads_page_with_replies_and_faces(self):
        cases = [("701", 0, 10, 0, 0), ("710", 0, 10, 10, 10), ("723", 20, 10, 3, 23), ("723", 0, 30, 23, 23)]
        for aid, index, count, size, total in cases:
            with self.subTest(aid=aid, index=index):
                reply = self.space("photo/comments.php", aid=aid, idx=index, num=count)
                self.assertEqual(reply["code"], "A00006")
                self.assertEqual(len(reply["msg"]["comments"]), size)
                self.assertEqual(reply["msg"]["cnum"], str(total))
        thread = self.space("photo/comments.php", aid="710", idx=0, num=10)["msg"]["comments"]
        self.assertIn("0", {c["reply_uid"] for c in thread})
        self.assertTrue(any(c["reply_uid"] != "0" for c in thread))
        self.assertTrue(any('<img src="' in c["content"] for c in thread))

    def test_albums_diaries_and_follows(self):
        for size in (0, 1, 5, 12):
            with self.subTest(album=size):
                photos = self.space("photo/photosofalbum.php", aid=f"a{size}", idx=0, num=1000)["msg"]["photos"]
                self.assertEqual([p["pid"] for p in photos], [f"p{size}-{n}" for n in range(size)])
        diary = self.space("blog/detail.php", uid="900002", bid="d9")["msg"]
        self.assertIn("\\n\\n\\n", diary["content"])
        self.assertIn("\n\n\n\n\n\n", diary["content"])
        pages = [len(self.space("user/follows.php", sid="900001", idx=i, num=20)["msg"]["follows"]) for i in (0, 20, 40)]
        self.assertEqual(pages, [20, 20, 5])
        self.assertEqual(self.space("user/follows.php", sid="900002", idx=0, num=20)["msg"]["follows"], [])

    def test_rose_figures_follow_control(self):
        self.service.post("/web/roses", {"amount": 30, "cur": 0})
        figures = self.rose("QueryRoseRankingList.fcgi", uid="900002")
        self.assertEqual((figures["result"], figures["amount"], figures["cur"], figures["top1"]), (True, 30, 0, 999))
        self.service.post("/web/roses", {"result": False})
        self.assertFalse(self.rose("QueryRoseRankingList.fcgi", uid="900002")["result"])
        unreadable = self.rose("GiveRose.fcgi", msg="not base64")
        self.assertEqual((unreadable["result"], unreadable["f_remain"]), (False, 30))
