import json
import unittest

from .test_pictures import decode
from .test_web import WebTestBase


class GiftCatalogueTest(WebTestBase):
    def catalogue(self, query="entry=12&hall_id=90"):
        status, headers, body = self.fetch(self.roots["gift"] + "interface/getgiftlist.php?" + query)
        self.assertEqual(status, 200)
        self.assertIn("GB18030", headers["Content-Type"])
        return json.loads(body.decode("gb18030"))

    def test_standing_catalogue_has_categories_with_every_gift_key(self):
        categories = self.catalogue()
        self.assertGreaterEqual(len(categories), 2)
        keys = {"gift_id", "gift_name", "gift_price", "div", "at_pic_md5", "gift_property",
                "gift_image", "gift_unit", "gift_desc"}
        for category in categories:
            self.assertTrue({"category_id", "category_name", "category_type", "gift_item"} <= category.keys())
            for gift in category["gift_item"]:
                self.assertEqual(set(gift), keys)

    def test_request_values_are_recorded_as_numbers_or_null(self):
        cases = [("entry=12&hall_id=90", 12, 90), ("entry=x", None, None), ("", None, None)]
        for query, entry, hall in cases:
            with self.subTest(query=query):
                self.service.post("/reset")
                self.catalogue(query)
                record = [r for r in self.service.get("/received?peer=web") if r["kind"] == "request"][-1]
                self.assertEqual((record["entry"], record["hallId"]), (entry, hall))

    def test_standing_gifts_have_pictures_on_the_gift_host(self):
        pictures = set()
        for category in self.catalogue():
            for gift in category["gift_item"]:
                status, headers, body = self.fetch(gift["gift_image"] + f"{gift['gift_id']}_a_t.png")
                self.assertEqual((status, headers["Content-Type"], body[:4]), (200, "image/png", b"\x89PNG"))
                width, height, channels, rows = decode(body)
                # a drawing big enough to recognise, on a see-through ground
                self.assertGreaterEqual((width, height, channels), (50, 50, 4))
                self.assertEqual(rows[0][0][3], 0)
                drawn = [p for row in rows for p in row if p[3] == 255]
                self.assertGreater(len(drawn), width * height // 10, gift["gift_name"])
                self.assertGreater(len(set(drawn)), 2, gift["gift_name"])
                pictures.add(body)
        self.assertEqual(len(pictures), sum(len(c["gift_item"]) for c in self.catalogue()))

    def test_control_replaces_the_catalogue_until_reset(self):
        self.service.post("/web/giftCatalogue", {"categories": []})
        self.assertEqual(self.catalogue(), [])
        self.service.post("/reset")
        self.assertGreater(len(self.catalogue()), 0)

    def test_control_refuses_a_catalogue_that_is_no_list(self):
        status, _, _ = self.fetch(self.service.base + "/web/giftCatalogue",
                                  data=json.dumps({"categories": {"a": 1}}).encode(), method="POST")
        self.assertNotEqual(status, 200)


if __name__ == "__main__":
    unittest.main()
