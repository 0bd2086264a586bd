"""Web pages shown inside the client: the service's main site ("main"), its backpack site
("backpack") and a site of somebody else ("outside"), each on an origin of its own. Every
site has the same pages:

page.html
    A page that reports what ``window.external`` gives it and shows links. Query fields:
    ``call`` (repeatable) a method of window.external to call when the page loads;
    ``link`` (repeatable) an address to show as a link (link i has id "link<i>" and covers
    the box x 10-310, y 60 + 60 i to 110 + 60 i, so a tap can find it); ``title`` the
    heading; ``field=1`` a text input (id "field", x 10-310, y 10-50); ``color`` the page's
    background (CSS colour); ``frame`` an address to show in a frame at the bottom. When the page has calls, or ``report=1``, it posts a report to
    ``report`` as JSON: {"location": .., "results": {method: text, or null when it is no
    function or gives undefined}, "errors": {method: message}}.
report
    Takes the reports (each is recorded with its body).
form
    Shows the form fields it got (method, then "name=value" lines).
cookie
    Sets the cookie ``name``=``value`` (query) for the site's path and shows the cookies the
    request carried.
redirect
    302 to the query's ``to``.

A report whose results hold ``GetUserInfo`` ("<user id>,<scrambled password>") is recorded
with "userInfoId" and "userInfoPassword", the password read back with the scrambler
constants of web.settings["webPasswordScrambler"] ({"start", "multiplier", "addend"}), and
"userInfoSalt" (the three-digit salt it carried); without the constants, or for a value
that does not read back, "userInfoPassword" is null.

Development host (role "development", its own origin, pages at its root)
enterRoom.html
    The room page a link "http://<host>/enterRoom.html?roomId=<id>" names: shows the id.
"""
import html
import json

from ..web import Response, text_response

SITES = ("main", "backpack", "outside")


def _page(request):
    calls = [value for key, value in request.query if key == "call"]
    links = [value for key, value in request.query if key == "link"]
    title = request.arg("title", "Page")
    color = request.arg("color", "#ffffff")
    report = bool(calls) or request.arg("report") == "1"
    parts = [
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width\">",
        f"<title>{html.escape(title)}</title>",
        "<style>body{margin:0;font:16px sans-serif;background:" + html.escape(color, quote=True) + "}",
        "h1{position:absolute;left:10px;top:10px;margin:0;font-size:20px}",
        "input{position:absolute;left:10px;top:10px;width:300px;height:40px;box-sizing:border-box}",
        "a{position:absolute;left:10px;width:300px;height:50px;display:block;background:#3366cc;color:#fff}",
        "</style></head><body>",
    ]
    if request.arg("field") == "1":
        parts.append("<input id=\"field\" type=\"text\">")
    else:
        parts.append(f"<h1>{html.escape(title)}</h1>")
    for index, link in enumerate(links):
        parts.append(f"<a id=\"link{index}\" style=\"top:{60 + 60 * index}px\" "
                     f"href=\"{html.escape(link, quote=True)}\">{html.escape(link)}</a>")
    frame = request.arg("frame")
    if frame:
        parts.append(f"<iframe style=\"position:absolute;left:0;bottom:0;width:320px;height:100px\" "
                     f"src=\"{html.escape(frame, quote=True)}\"></iframe>")
    script = """
(function(){
  var calls = %s, results = {}, errors = {}, external = window.external;
  for (var i = 0; i < calls.length; i++) {
    var name = calls[i], method = external ? external[name] : undefined;
    results[name] = null;
    if (typeof method !== 'function') continue;
    try {
      var value = method.call(external);
      if (value !== undefined) results[name] = String(value);
    } catch (e) { errors[name] = String(e); }
  }
  if (%s) {
    fetch('report', {method: 'POST', headers: {'Content-Type': 'text/plain;charset=utf-8'},
                     body: JSON.stringify({location: location.href, results: results, errors: errors})});
  }
})();
""" % (json.dumps(calls).replace("</", "<\\/"), "true" if report else "false")
    parts.append("<script>" + script + "</script></body></html>")
    return text_response("".join(parts), charset="utf-8", kind="html")


def _form(request):
    lines = [request.method] + [f"{key}={value}" for key, value in request.form]
    body = "<br>".join(html.escape(line) for line in lines)
    return text_response(f"<!DOCTYPE html><html><body>{body}</body></html>", charset="utf-8", kind="html")


def _cookie(request):
    name = request.arg("name", "probe")
    value = request.arg("value", "1")
    site_path = "/" + request.role + "/"
    cookie = f"{name}={value}; Path={site_path}"
    shown = html.escape(request.cookie or "")
    return text_response(f"<!DOCTYPE html><html><body>{shown}</body></html>", charset="utf-8", kind="html",
                         headers=[("Set-Cookie", cookie)])


def _redirect(request):
    return Response(302, b"", "text/plain", [("Location", request.arg("to", "/"))])


def unscramble(text, key):
    """The password of a scrambled text (hex of the enciphered three-digit salt, then of the
    password enciphered from the salt number), and the salt; None when it does not read."""
    try:
        data = bytes.fromhex(text)
    except ValueError:
        return None
    if len(data) < 3:
        return None

    def decipher(chunk, state):
        out = bytearray()
        for e in chunk:
            out.append(e ^ (state >> 8))
            state = ((e + state) * key["multiplier"] + key["addend"]) & 0xFFFF
        return bytes(out)

    salt = decipher(data[:3], key["start"])
    if not salt.isdigit():
        return None
    try:
        return decipher(data[3:], int(salt)).decode("utf-8"), salt.decode()
    except UnicodeDecodeError:
        return None


def _report(web):
    def report(request):
        try:
            results = json.loads(request.body.decode("utf-8")).get("results") or {}
        except (UnicodeDecodeError, ValueError, AttributeError):
            results = {}
        info = results.get("GetUserInfo") if isinstance(results, dict) else None
        if isinstance(info, str):
            user_id, _, scrambled = info.partition(",")
            request.note("userInfoId", user_id)
            key = web.settings.get("webPasswordScrambler")
            read = None
            if isinstance(key, dict) and all(isinstance(key.get(k), int) for k in ("start", "multiplier", "addend")):
                read = unscramble(scrambled, key)
            request.note("userInfoPassword", read[0] if read else None)
            request.note("userInfoSalt", read[1] if read else None)
        return text_response("ok", charset="utf-8")
    return report


def _enter_room(request):
    room = html.escape(request.arg("roomId", ""))
    return text_response(f"<!DOCTYPE html><html><body><h1>Room {room}</h1></body></html>", charset="utf-8",
                         kind="html")


def register(web):
    web.role("development", at_root=True)
    web.route("development", "enterRoom.html", _enter_room)
    for site in SITES:
        web.role(site, own_origin=True)
        web.route(site, "page.html", _page)
        web.route(site, "report", _report(web))
        web.route(site, "form", _form)
        web.route(site, "cookie", _cookie)
        web.route(site, "redirect", _redirect)
