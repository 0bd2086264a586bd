"""A role for tests of the client's request core: /echo/any answers, as UTF-8 JSON, the
method and the query and form fields it received ({"method": .., "query": [[k, v]], "form":
[[k, v]]}). Other paths of the role exist only through scripts (POST /web/script)."""
import json

from ..web import text_response


def register(web):
    @web.route("echo", "any")
    def echo(request):
        return text_response(json.dumps({"method": request.method, "query": request.query,
                                         "form": request.form}, ensure_ascii=False),
                             charset="utf-8", kind="json")
