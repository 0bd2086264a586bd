"""The show wall as the unscripted service serves it: what the ranking names can be opened,
photo lists and the pager's album agree, follows, roses and the anchor's salary answer."""
import json
import unittest
import urllib.parse

from .test_web_directory import DirectoryTestBase, raw_rsa_base64

MEMBER, ANCHOR = "10086", "900001"


class WorldSpacesTest(DirectoryTestBase):
    def space(self, path, **fields):
        body = urllib.parse.urlencode(fields).encode()
        status, _, answer = self.fetch(self.roots["space"] + "m/Controller/" + path, data=body)
        self.assertEqual(status, 200, path)
        reply = json.loads(answer.decode("gb18030"))
        self.assertEqual(reply["code"], "A00006", (path, fields, reply))
        return reply["msg"]

    def pws(self):
        return urllib.parse.quote(raw_rsa_base64("secret", self.key), safe="")

    def picture(self, url):
        self.assertTrue(url.startswith(("http://", "https://")), url)
        status, headers, body = self.fetch(url)
        self.assertEqual((status, headers["Content-Type"].split("/")[0]), (200, "image"), url)
        self.assertGreater(len(body), 200, url)

    def test_every_space_of_the_ranking_opens_with_its_photos(self):
        status, _, body = self.fetch(self.roots["portal"] + "html/rankingNewMessage.json")
        self.assertEqual(status, 200)
        ranked = json.loads(body.decode("gb18030"))["info"]
        self.assertGreaterEqual(len(ranked), 2)
        for entry in ranked:
            with self.subTest(user=entry["user_id"]):
                self.picture(entry["photo_path"])
                shown = self.space("user/show.php", sid=entry["user_id"], uid=MEMBER)
                self.assertEqual(shown["nick"], entry["user_nick"])
                photos = self.space("photo/photos.php", sid=entry["user_id"], idx=0, num=50)["photos"]
                self.assertTrue(photos)
                self.picture(photos[0]["photo_path"])

    def test_the_pager_holds_every_photo_of_the_space(self):
        # The pager pages the album of the photo it opens on.
        for sid in (ANCHOR, MEMBER, "700003"):
            with self.subTest(space=sid):
                photos = self.space("photo/photos.php", sid=sid, idx=0, num=50)["photos"]
                self.assertGreater(len(photos), 1)
                album = self.space("photo/photosofalbum.php", aid=photos[0]["aid"], idx=0, num=50)["photos"]
                self.assertEqual([p["pid"] for p in album], [p["pid"] for p in photos])

    def test_an_entrys_counts_agree_in_the_list_its_detail_and_its_thread(self):
        def listed():
            return {d["id"]: d for d in self.space("space/dynamics.php", sid=ANCHOR, idx=0, num=10)["dynamics"]}

        def thread(entry):
            kind, key = ("photo", "aid") if entry["type"] == 2 else ("blog", "bid")
            return self.space(f"{kind}/comments.php", **{key: entry["id"]}, idx=0, num=50)

        entries = listed()
        self.assertEqual((entries["d1"]["cnum"], entries["d1"]["pnum"]), ("2", "5"))
        for entry in entries.values():
            with self.subTest(entry=entry["id"]):
                comments = thread(entry)
                self.assertEqual((comments["cnum"], comments["pnum"]), (entry["cnum"], entry["pnum"]))
                self.assertEqual(len(comments["comments"]), int(entry["cnum"]))
        detail = self.space("blog/detail.php", uid=MEMBER, bid="d1")
        self.assertEqual((detail["cnum"], detail["pnum"]), ("2", "5"))
        # A comment and a praise count everywhere.
        self.space("blog/leavecmt.php", uid=MEMBER, bid="d1", c="hi", pws=self.pws())
        self.space("blog/praise.php", uid=MEMBER, bid="d1", pws=self.pws())
        self.assertEqual((listed()["d1"]["cnum"], listed()["d1"]["pnum"]), ("3", "6"))
        detail = self.space("blog/detail.php", uid=MEMBER, bid="d1")
        self.assertEqual((detail["cnum"], detail["pnum"]), ("3", "6"))

    def test_a_users_like_counts_once_on_from_the_figure_shown(self):
        other = "10087"

        def shown(uid):
            profile = self.space("user/show.php", sid=ANCHOR, uid=uid)
            return profile["pnum"], profile["ispraised"]

        def like(path, uid, **fields):
            return int(self.space(path, uid=uid, pws=self.pws(), **fields)["num"])

        self.assertEqual(shown(MEMBER), ("3", "0"))
        self.assertEqual(like("user/praise.php", MEMBER, sid=ANCHOR), 4)
        self.assertEqual(shown(MEMBER), ("4", "1"))
        self.assertEqual(shown(other), ("4", "0"))
        steps = [("user/praise.php", MEMBER, {"sid": ANCHOR}, 4), ("user/praise.php", other, {"sid": ANCHOR}, 5),
                 ("blog/praise.php", MEMBER, {"bid": "d1"}, 6), ("blog/praise.php", MEMBER, {"bid": "d1"}, 6)]
        for path, uid, fields, expected in steps:
            with self.subTest(path=path, uid=uid):
                self.assertEqual(like(path, uid, **fields), expected)
        self.assertEqual(shown(other), ("5", "1"))

    def test_follows_roses_and_the_salary_answer_for_the_test_accounts(self):
        for sid in (MEMBER, ANCHOR):
            with self.subTest(follows_of=sid):
                follows = self.space("user/follows.php", sid=sid, idx=0, num=20)["follows"]
                self.assertTrue(follows)
                for followed in follows:
                    self.space("user/show.php", sid=followed["uid"], uid=sid)
        status, _, body = self.fetch(self.roots["rose"] + "fcgi-bin/QueryRoseRankingList.fcgi?uid=" + MEMBER)
        roses = json.loads(body.decode("gb18030"))
        self.assertTrue(roses["result"])
        self.assertGreater(roses["amount"], 0, "roses to give and to bid with")
        status, _, body = self.fetch(self.roots["client"] + f"chat/paychecks_v_3_xml.php?hall=10001&user={ANCHOR}")
        self.assertEqual(status, 200)
        self.assertIn("<wage ", body.decode("gb18030"), "the anchor's salary record")


if __name__ == "__main__":
    unittest.main()
