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


def register(web):
    for site in SITES:
        web.role(site, own_origin=True)
        web.route(site, "page.html", _page)
        web.route(site, "report", lambda request: text_response("ok", charset="utf-8"))
        web.route(site, "form", _form)
        web.route(site, "cookie", _cookie)
        web.route(site, "redirect", _redirect)
