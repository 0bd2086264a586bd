import time
import urllib.parse

from .test_web_directory import DirectoryTestBase, raw_rsa_base64


class ShowWallScenesTest(DirectoryTestBase):
    def ranking(self):
        return self.json_of(self.get("portal", "html/rankingNewMessage.json"))

    def space(self, path, **fields):
        return self.json_of(self.post("space", "m/Controller/" + path, fields))

    def pws(self):
        return urllib.parse.quote(raw_rsa_base64("secret", self.key), safe="")

    def test_ranking_of_any_size_and_back_to_the_earlier_one(self):
        earlier = self.ranking()
        for count, expected in ((0, 0), (1, 1), (100, 100), (150, 120)):
            with self.subTest(count=count):
                self.service.post("/web/showWallRanking", {"count": count})
                ranking = self.ranking()
                self.assertEqual(ranking["period"], "27")
                self.assertEqual(len(ranking["info"]), expected)
        info = self.ranking()["info"]
        self.assertEqual(info[99]["rose_amount"], "9010")
        self.assertEqual([u["state"] for u in info[:3]], [True, False, True])
        self.assertTrue(info[0]["photo_path"].endswith("/space/showwall/photo/950001.png"))
        status, headers, body = self.fetch(info[0]["photo_path"])
        self.assertEqual((status, headers["Content-Type"], body[:4]), (200, "image/png", b"\x89PNG"))
        self.service.post("/web/showWallRanking", {"count": None})
        self.assertEqual(self.ranking(), earlier)

    def test_pages_of_the_scene_spaces_and_the_earlier_users(self):
        cases = [("photo/photos.php", "photos", "950001", 0, 30, 25), ("photo/photos.php", "photos", "950001", 24, 24, 1),
                 ("photo/photos.php", "photos", "950003", 0, 24, 23), ("space/dynamics.php", "dynamics", "950001", 0, 5, 5),
                 ("space/dynamics.php", "dynamics", "950001", 5, 5, 1), ("space/visitors.php", "visitors", "950001", 0, 30, 30),
                 ("space/visitors.php", "visitors", "950003", 0, 30, 7), ("photo/photos.php", "photos", "900001", 0, 30, 5)]
        for path, key, sid, index, count, expected in cases:
            with self.subTest(path=path, sid=sid, index=index):
                answer = self.space(path, sid=sid, idx=index, num=count)
                self.assertEqual(answer["code"], "A00006")
                self.assertEqual(len(answer["msg"][key]), expected)
        uploads = [len(d["content"]) for d in self.space("space/dynamics.php", sid="950001", idx=0, num=10)["msg"]["dynamics"]
                   if d["type"] == 2]
        self.assertEqual(uploads, [1, 2, 4, 12])
        self.assertEqual(self.space("user/show.php", sid="900001")["msg"]["nick"], "小雪")

    def test_entries_photos_and_comments_are_dated_in_the_last_days(self):
        now = time.time()
        dates = []
        for sid in ("950001", "900001", "900003"):
            dates += [d["time"] for d in self.space("space/dynamics.php", sid=sid, idx=0, num=30)["msg"]["dynamics"]]
            dates += [p["upload_dt"] for p in self.space("photo/photos.php", sid=sid, idx=0, num=30)["msg"]["photos"]]
        dates += [c["comment_dt"] for c in self.space("blog/comments.php", bid="d1", idx=0, num=30)["msg"]["comments"]]
        self.service.post("/web/showwallDetails")
        dates += [c["comment_dt"] for c in self.space("photo/comments.php", aid="723", idx=0, num=30)["msg"]["comments"]]
        self.assertGreater(len(dates), 40)
        for date in dates:
            self.assertTrue(now - 7 * 86400 < int(date) <= now, date)

    def test_follow_unfollow_like_and_praise_answer_the_new_numbers(self):
        self.configure(spacePassword="secret")
        profile = self.space("user/show.php", sid="950001", uid="950050")["msg"]
        self.assertEqual((profile["fans"], profile["isfollow"], profile["utype"]), ("12", "0", "1"))
        steps = [("user/create.php", {"sid": "950001"}, 13), ("user/cancel.php", {"sid": "950001"}, 12),
                 ("user/praise.php", {"sid": "950001"}, 4), ("blog/praise.php", {"bid": "950001-d1"}, "8"),
                 ("photo/praise.php", {"aid": "950001-u2"}, "8")]
        for path, fields, num in steps:
            with self.subTest(path=path):
                answer = self.space(path, uid="950050", pws=self.pws(), **fields)
                self.assertEqual(answer, {"code": "A00006", "msg": {"num": num}})
        self.assertEqual(self.space("user/show.php", sid="950001", uid="950050")["msg"]["ispraised"], "1")
        # Liked again by the same user: counted once, answered as it stands.
        for path, fields, num in steps[2:]:
            with self.subTest(again=path):
                answer = self.space(path, uid="950050", pws=self.pws(), **fields)
                self.assertEqual(answer, {"code": "A00006", "msg": {"num": num}})
        refused = self.space("user/create.php", uid="950050", sid="950001", pws="abc")
        self.assertEqual(refused["code"], "A00010")

    def test_only_the_anchor_is_an_anchor(self):
        for uid, result in (("950001", True), ("950050", False), ("900001", True)):
            with self.subTest(uid=uid):
                self.assertEqual(self.json_of(self.get("space", "interface/getUser.php", uid=uid))["result"], result)
