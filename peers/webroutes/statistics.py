"""Statistics service: the install report and the online-time report.

Install   GET /statistics/interface/clientlog/e.gig?lumora||0||<version>||install||<father>||
          <son>||<device>||<yyyy-MM-dd HH:mm:ss>||<number>   -> "1" (GB18030)
          recorded with "install": the fields by name.
Online    GET /statistics/extend.php?userid=..&mac=..&ip=..&ontime=..&product=..&qid1=..&qid2=..
          &version=..&m=..   -> "ok"
          recorded with "expectedM" (MD5 of the pairs before m, joined as sent, and the salt
          web.settings["promotionSalt"]) and "signatureValid".
"""
import urllib.parse

from ..web import md5_hex, text_response

INSTALL_FIELDS = ("product", "kind", "version", "event", "father", "son", "device", "installed", "number")
SIGNED = ("userid", "mac", "ip", "ontime", "product", "qid1", "qid2", "version")


def register(web):
    web.role("statistics")

    @web.route("statistics", "interface/clientlog/e.gig")
    def install(request):
        raw = request.raw_path.partition("?")[2]
        values = urllib.parse.unquote(raw, errors="replace").split("||")
        request.note("install", dict(zip(INSTALL_FIELDS, values)) if len(values) == len(INSTALL_FIELDS)
                     else {"unreadable": raw})
        return text_response("1", charset="gb18030")

    @web.route("statistics", "extend.php")
    def online_time(request):
        pairs = dict(request.query)
        signed = "&".join(f"{key}={pairs.get(key, '')}" for key in SIGNED)
        expected = md5_hex(signed + str(web.settings.get("promotionSalt", "")))
        request.note("expectedM", expected)
        request.note("signatureValid", pairs.get("m") == expected)
        return text_response("ok", charset="gb18030")
