"""Gift service: a room's gift catalogue, under the role "gift".

getgiftlist   GET /gift/interface/getgiftlist.php?entry=<n>&hall_id=<room id>
              -> a JSON array of categories (GB18030):
                 [{"category_id", "category_name", "category_type",
                   "gift_item": [{"gift_id", "gift_name", "gift_price", "div", "at_pic_md5",
                                  "gift_property", "gift_image", "gift_unit", "gift_desc"}]}]
              Records note "entry" and "hallId" as read (numbers, or null when missing or
              not a number).
              The standing catalogue (CATALOGUE below) serves every room; the control
              giftCatalogue {"categories": [...]} replaces it until reset ({"categories":
              null} restores it), so a test can make it empty ([]). Failures (500, stalls,
              malformed JSON) come from /web/script.
              The standing catalogue's pictures are served here: "gift_image" is
              <gift root>pic/, and pic/<gift id>_a_t.png answers a 64 x 64 PNG of the gift
              (a rose, a car, a star, ...) on a see-through ground.
"""
import copy
import json

from .. import imagery
from ..base import CommandError
from ..web import bytes_response, text_response

PICTURES = "http://gift.pictures.invalid/gift/"


# What the picture of each standing gift shows.
DRAWN = {3: "rose", 8: "car", 9: "lucky star", 100000172: "big fireworks", 100000173: "small firework",
         100000107: "microphone", 100000218: "dance shoe", 1000004010: "paint brush"}


def _gift(gift_id, name, price, unit="个", div=0.5, md5="0", prop=1, desc=""):
    return {"gift_id": gift_id, "gift_name": name, "gift_price": price, "div": div,
            "at_pic_md5": md5, "gift_property": prop, "gift_image": PICTURES,
            "gift_unit": unit, "gift_desc": desc}


CATALOGUE = [
    {"category_id": 1, "category_name": "热门", "category_type": 1, "gift_item": [
        _gift(3, "玫瑰", 1.5, unit="朵", md5="a1b2"),
        _gift(8, "跑车", 500, unit="辆", prop=2),
        _gift(9, "幸运星", 1.05, desc="中奖礼物"),
        _gift(100000172, "大烟花", 1000),
        _gift(100000173, "小烟花", 100),
    ]},
    {"category_id": 2, "category_name": "职业", "category_type": 2, "gift_item": [
        _gift(100000107, "话筒", 10),
        _gift(100000218, "舞鞋", 20),
        _gift(1000004010, "画笔", 30),
    ]},
]


def _number(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return None


def register(web):
    web.role("gift")

    def catalogue():
        chosen = web.state("gift").get("categories")
        return CATALOGUE if chosen is None else chosen

    def pictured(categories):
        """The catalogue with the standing pictures' folder on this host."""
        roots = web.addresses()[0]["roots"] if web.addresses() else {}
        folder = roots.get("gift", "") + "pic/"
        listed = copy.deepcopy(categories)
        for category in listed if isinstance(listed, list) else []:
            for gift in category.get("gift_item", []) if isinstance(category, dict) else []:
                if isinstance(gift, dict) and gift.get("gift_image") == PICTURES:
                    gift["gift_image"] = folder
        return listed

    @web.route("gift", "interface/getgiftlist.php")
    def gift_list(request):
        request.note("entry", _number(request.arg("entry")))
        request.note("hallId", _number(request.arg("hall_id")))
        return text_response(json.dumps(pictured(catalogue()), ensure_ascii=False), charset="gb18030", kind="json")

    def picture(kind):
        def handler(_request):
            data, type_ = imagery.GALLERY.png(("gift", kind), lambda: imagery.gift(kind), imagery.GIFT_BACKDROP)
            return bytes_response(data, type_)
        return handler

    for gift in (g for category in CATALOGUE for g in category["gift_item"]):
        web.route("gift", f"pic/{gift['gift_id']}_a_t.png", picture(DRAWN.get(gift["gift_id"], "gift box")))

    def set_catalogue(args):
        categories = args.get("categories")
        if categories is not None and not isinstance(categories, list):
            raise CommandError("giftCatalogue needs a list of categories or null")
        web.state("gift")["categories"] = copy.deepcopy(categories)
        return {"categories": len(catalogue())}

    web.control("giftCatalogue", set_catalogue)
