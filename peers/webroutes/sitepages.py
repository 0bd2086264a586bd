"""The pages the client opens in its web view (each a whole HTML page):

Main site (role "main")
  event/<id>.html   an activity of the home screen's banner: its picture (the "photos"
                    role's event/<id>.jpg), its text, a link into a room on air
                    ("enterChatRoom://<room id>,<name>") and one to the recharge centre
                    ("enter://RechargeCenter"); the page greets the user by the bridge's
                    window.external.GetUserInfo() when the client offers it.
  app/<id>          a recommended application's page (its name and what it does).
Backpack site (role "backpack")
  mobile.php        the user's backpack: a few items, a link to the recharge centre and one
                    into a room; it too asks the bridge who the user is.
Room web (role "roomWeb")
  1/2013/0529/665.html   the egg game's rules.
"""
import html
import re

from ..web import text_response
from .directory import ACTIVITIES, APPS, ROOMS

STYLE = ("<style>body{margin:0;padding:12px;font:15px sans-serif;color:#333;background:#fff6f8}"
         "h1{font-size:19px;color:#c2185b;margin:4px 0 10px}img{width:100%;border-radius:6px}"
         "a.button{display:block;margin:10px 0;padding:10px;border-radius:6px;background:#e91e63;color:#fff;"
         "text-align:center;text-decoration:none}li{margin:4px 0}#who{color:#777;font-size:13px}</style>")
GREETING = ("<p id=\"who\"></p><script>(function(){var e=window.external,who=document.getElementById('who');"
            "try{var v=e&&typeof e.GetUserInfo==='function'?e.GetUserInfo():null;"
            "if(v){who.textContent='欢迎您，'+String(v).split(',')[0];}}catch(x){}})();</script>")
BACKPACK = [("玫瑰", 12), ("幸运星", 3), ("话筒", 1), ("小烟花", 2)]
EVENT_TEXTS = {3: "春节期间每晚八点，主播们轮流献唱，送花即有机会获得幸运星。",
               7: "周年庆典：充值返利，房间内烟花不断。",
               5: "新人注册即送礼包，进入房间就能领取。"}


def page(title, body):
    return text_response(f"<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                         f"<meta name=\"viewport\" content=\"width=device-width\"><title>{html.escape(title)}</title>"
                         f"{STYLE}</head><body><h1>{html.escape(title)}</h1>{body}</body></html>",
                         charset="utf-8", kind="html")


def room_link(room):
    target = f"enterChatRoom://{room['id']},{room['name']}"
    return f"<a class=\"button\" id=\"room\" href=\"{html.escape(target, quote=True)}\">进入{html.escape(room['name'])}</a>"


RECHARGE_LINK = "<a class=\"button\" id=\"recharge\" href=\"enter://RechargeCenter\">去充值</a>"


def register(web):
    web.role("main", own_origin=True)
    web.role("backpack", own_origin=True)
    web.role("roomWeb")

    @web.route("main", "event/*")
    def event(request):
        match = re.fullmatch(r"event/(\d{1,6})\.html", request.path)
        activity = next((a for a in ACTIVITIES if match and a["id"] == int(match.group(1))), None)
        if activity is None:
            return text_response("no such activity", charset="utf-8", status=404)
        picture = web.addresses()[0]["roots"]["photos"] + activity["pic"]
        room = ROOMS[activity["id"] % len(ROOMS)]
        body = (f"<img src=\"{html.escape(picture, quote=True)}\" alt=\"\">"
                f"<p>{html.escape(EVENT_TEXTS.get(activity['id'], activity['name']))}</p>"
                f"{GREETING}{room_link(room)}{RECHARGE_LINK}")
        return page(activity["name"], body)

    @web.route("main", "app/*")
    def app(request):
        found = next((a for a in APPS if request.path == "app/" + a["id"]), None)
        if found is None:
            return text_response("no such application", charset="utf-8", status=404)
        return page(found["name"], f"<p>{html.escape(found['intro'])}</p>")

    @web.route("backpack", "mobile.php")
    def backpack(_request):
        items = "".join(f"<li>{html.escape(name)} × {count}</li>" for name, count in BACKPACK)
        return page("我的背包", f"{GREETING}<ul>{items}</ul>{RECHARGE_LINK}{room_link(ROOMS[0])}")

    @web.route("roomWeb", "1/2013/0529/665.html")
    def egg_rules(_request):
        rules = ["每次凿蛋消耗相应的Zu，蛋的等级越高消耗越多。", "凿蛋成功蛋升一级，失败则降一级。",
                 "随时可以收获当前蛋的价值，收获后重新开始。", "最高可凿出金鸡（10级）。"]
        return page("凿金蛋规则", "<ol>" + "".join(f"<li>{html.escape(r)}</li>" for r in rules) + "</ol>")
