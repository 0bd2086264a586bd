"""Web services (HTTP): one listener, one path root per service role.

Every web service the client talks to is a *role* with its own root on the one listener,
``http://127.0.0.1:<port>/<role>/``. A role that must be an origin of its own (web sites
whose pages are told apart by origin) is declared with ``web.role(name, own_origin=True)``
and gets a listener of its own, which serves that role only; with ``at_root=True`` as well
its pages are at the listener's root ("http://127.0.0.1:<port>/<path>", for a host whose
pages the client addresses by host name only). The address line lists the roots::

    "web": [{"host": "127.0.0.1", "port": 40123,
             "roots": {"statistics": "http://127.0.0.1:40123/statistics/",
                       "main": "http://127.0.0.1:40131/main/", ...}}]

Routes
    Each area of the service is a module in ``peers/webroutes/`` with a function
    ``register(web)``; every module there is loaded at start, so a new area adds its own
    file and touches no shared code::

        from ..web import text_response

        def register(web):
            web.role("statistics")

            @web.route("statistics", "extend.php")
            def online_time(request):
                request.note("signatureValid", ...)   # extra fields of the record
                return text_response("ok", charset="gb18030")

            web.control("statisticsAnswer", lambda args: ...)   # POST /web/statisticsAnswer

    A handler gets a ``Request`` (method, role, path under the role, query and form
    fields in order, cookie, headers, body) and returns a ``Response`` (or None for an
    empty 200). A path ending in "/*" serves every path under it that has no route of its
    own (``web.route("kq", "EmotionsImage/*")``); ``request.path`` is the whole path. ``web.state(area)`` is a dict for the area's data, emptied by reset;
    ``web.settings`` holds what the control channel configured: the client's tests and
    scripts/demo send every salt of the client's configuration ("salts.<name>") as
    "<name>Salt", so a route checks a signature with web.settings.get("<name>Salt").
    An unknown role or path answers 404.

    A module may set ``web.picture_addresses`` (roots -> dict): the address line then
    carries that dict as "pictures" (the picture addresses of the client's configuration).

Answers
    ``text_response(text, charset, kind)`` encodes a text in "gb18030" or "utf-8" and
    says so in Content-Type (kind "json", "xml", "html" or "text"); an XML text gets a
    declaration naming its charset.
    ``bytes_response(data, content_type)`` answers raw bytes.

Recording
    Every request is recorded (``GET /received?peer=web``) when it arrives, before it is
    answered: kind "request", method, role, path, rawPath, query and form as [[key,
    value], ...] in order (decoded as UTF-8, else GB18030: see queryCharset/formCharset),
    cookie, headers as [[name, value], ...], body (text when UTF-8, else "") and bodyHex,
    plus the handler's notes and, for a scripted answer, "scripted" and "fault".

Scripting (control channel, ``POST /web/<command>`` with a JSON body)
    script     {"route": "<role>/<path>", "status": 200, "body": "text", "bodyHex": "..",
                "charset": "gb18030"|"utf-8", "type": "json"|"xml"|"text",
                "headers": [[n, v]], "count": 1, "fault": ..., "delay": seconds}
               Queues an answer for that route; it serves `count` requests (0: every
               request until cleared), then the next queued one or the handler answers.
               Without "status"/"body"/"bodyHex" the handler's answer is used and only the
               fault or delay applies. Faults:
                 "500"          status 500
                 "stall"        no answer until "release", reset or stop (then the
                                connection closes)
                 "drop"         the full Content-Length, half the body, then the
                                connection closes
                 "truncate"     half the body, with a Content-Length that matches it
                 "malformed"    a broken document of the answer's type
                 "wrongCharset" the text encoded in the other charset than declared
    clear      {"route": ...} or {}: drops queued answers
    release    {}: ends every stalled request
    configure  {"key": value, ...}: merged into web.settings
"""
import hashlib
import http.server
import importlib
import pkgutil
import threading
import urllib.parse

from .base import CommandError, Peer, address, log

STALL_LIMIT = 120.0
FAULTS = ("500", "stall", "drop", "truncate", "malformed", "wrongCharset")
CHARSET_NAMES = {"gb18030": "GB18030", "utf-8": "UTF-8"}


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # The client opens many connections at once (parallel requests, downloads); the
    # default backlog of 5 drops connection attempts, which then wait for SYN retries.
    request_queue_size = 128


class Response:
    """An answer. A text answer keeps its text and charset, so faults can re-encode it."""

    def __init__(self, status=200, body=b"", content_type="text/plain", headers=None,
                 text=None, charset=None, kind="text"):
        self.status = status
        self.body = body
        self.content_type = content_type
        self.headers = list(headers or [])
        self.text = text
        self.charset = charset
        self.kind = kind


def _content_type(kind, charset):
    base = {"json": "application/json", "xml": "text/xml", "html": "text/html"}.get(kind, "text/plain")
    return f"{base}; charset={CHARSET_NAMES.get(charset, charset)}"


def text_response(text, charset="gb18030", kind="text", status=200, headers=None):
    """A text answer in GB18030 or UTF-8; XML carries a declaration of the charset."""
    charset = charset.lower()
    if kind == "xml" and not text.lstrip().startswith("<?xml"):
        text = f'<?xml version="1.0" encoding="{CHARSET_NAMES.get(charset, charset)}"?>\n' + text
    return Response(status, text.encode(charset), _content_type(kind, charset), headers,
                    text=text, charset=charset, kind=kind)


def bytes_response(data, content_type="application/octet-stream", status=200, headers=None):
    return Response(status, bytes(data), content_type, headers, kind="bytes")


def _decode_pairs(raw, charset_hint=None):
    """Key/value pairs of a query or form body (bytes), in order, decoded in the first of
    the hinted charset, UTF-8 and GB18030 that reads all of them; the charset is returned
    too ("latin-1" when none does)."""
    pairs = []
    for item in raw.split(b"&"):
        if not item:
            continue
        key, _, value = item.partition(b"=")
        pairs.append((urllib.parse.unquote_to_bytes(key.replace(b"+", b" ")),
                      urllib.parse.unquote_to_bytes(value.replace(b"+", b" "))))
    for charset in ([charset_hint] if charset_hint else []) + ["utf-8", "gb18030"]:
        try:
            return [(k.decode(charset), v.decode(charset)) for k, v in pairs], charset
        except (UnicodeDecodeError, LookupError):
            continue
    return [(k.decode("latin-1"), v.decode("latin-1")) for k, v in pairs], "latin-1"


def _charset_of(content_type):
    for part in (content_type or "").split(";")[1:]:
        name, _, value = part.strip().partition("=")
        if name.strip().lower() == "charset":
            return value.strip().strip('"').lower()
    return None


class Request:
    """What a handler sees of one request."""

    def __init__(self, method, role, path, raw_path, query, form, cookie, headers, body):
        self.method = method
        self.role = role
        self.path = path
        self.raw_path = raw_path
        self.query = query
        self.form = form
        self.cookie = cookie
        self.headers = headers
        self.body = body
        self.notes = {}

    def arg(self, key, default=None):
        """The first value of `key` in the query, then in the form."""
        for pairs in (self.query, self.form):
            for name, value in pairs:
                if name == key:
                    return value
        return default

    def note(self, key, value):
        """Adds a field to this request's record."""
        self.notes[key] = value


class WebPeer(Peer):
    name = "web"

    def __init__(self, host="127.0.0.1"):
        super().__init__(host)
        self.roles = []
        self.own_origin = set()  # roles with a listener of their own
        self.at_root = set()     # own-origin roles served at their listener's root
        self.servers = {}       # role -> its own listener; None -> the shared one
        self.routes = {}        # (role, path) -> handler
        self.commands = {}      # name -> function(args)
        self.settings = {}
        self._states = {}
        self._scripts = {}      # "role/path" -> [script, ...]
        self._release = threading.Event()
        self.picture_addresses = None   # roots -> the picture addresses of the address line
        self._load_routes()

    # building --------------------------------------------------------------
    def _load_routes(self):
        from . import webroutes
        for module in sorted(m.name for m in pkgutil.iter_modules(webroutes.__path__)):
            importlib.import_module(f"{webroutes.__name__}.{module}").register(self)

    def role(self, name, own_origin=False, at_root=False):
        if name not in self.roles:
            self.roles.append(name)
        if own_origin or at_root:
            self.own_origin.add(name)
        if at_root:
            self.at_root.add(name)

    def route(self, role, path, handler=None):
        """Registers handler(request) for GET and POST of /<role>/<path> (a path ending in
        "/*": every path under it); usable as a decorator."""
        self.role(role)

        def add(function):
            self.routes[(role, path)] = function
            return function
        return add(handler) if handler is not None else add

    def control(self, name, function):
        """Adds the control command POST /web/<name>: function(args) -> JSON-able result."""
        self.commands[name] = function

    def state(self, area):
        with self.lock:
            return self._states.setdefault(area, {})

    # life cycle ------------------------------------------------------------
    def start(self):
        peer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length > 0 else b""
                try:
                    peer._serve(self, body, self.server.lumora_role)
                except Exception as error:  # the client still gets an answer
                    log(peer.name, f"{self.command} {self.path} failed: {error!r}")
                    self.close_connection = True
                    self.send_error(500)

            do_GET = do_POST = do_PUT = do_DELETE = _handle

        for role in [None] + [r for r in self.roles if r in self.own_origin]:
            server = _Server((self.host, 0), Handler)
            server.lumora_role = role  # None: every role without an origin of its own
            self.servers[role] = server
            thread = threading.Thread(target=server.serve_forever, name=f"web {role or ''}", daemon=True)
            self.threads.append(thread)
            thread.start()
        self.server = self.servers[None]

    def stop(self):
        super().stop()
        self._release.set()
        # Each server's loop notices a shutdown only at its next poll (up to 0.5 s): ask
        # them all at once instead of one after another.
        stoppers = [threading.Thread(target=server.shutdown, daemon=True)
                    for server in self.servers.values()]
        for stopper in stoppers:
            stopper.start()
        for stopper in stoppers:
            stopper.join()
        for server in self.servers.values():
            server.server_close()

    def on_reset(self):
        with self.lock:
            self._states = {}
            self._scripts = {}
            self.settings = {}
        self._release.set()
        self._release = threading.Event()

    def addresses(self):
        where = address(self.server.socket)
        roots = {}
        for role in self.roles:
            own = address(self.servers.get(role, self.server).socket)
            prefix = "" if role in self.at_root else f"{role}/"
            roots[role] = f"http://{own['host']}:{own['port']}/{prefix}"
        where["roots"] = roots
        if self.picture_addresses is not None:
            where["pictures"] = self.picture_addresses(roots)
        return [where]

    # control ---------------------------------------------------------------
    def command(self, name, args):
        function = self.commands.get(name)
        if function is not None:
            return function(args)
        return super().command(name, args)

    def cmd_script(self, args):
        route = args.get("route", "").strip("/")
        if "/" not in route:
            raise CommandError("script needs a route '<role>/<path>'")
        fault = args.get("fault")
        if fault is not None and fault not in FAULTS:
            raise CommandError(f"unknown fault {fault!r}")
        script = dict(args)
        script["count"] = int(args.get("count", 1))
        with self.lock:
            self._scripts.setdefault(route, []).append(script)
        return {"queued": len(self._scripts[route])}

    def cmd_clear(self, args):
        with self.lock:
            if args.get("route"):
                self._scripts.pop(args["route"].strip("/"), None)
            else:
                self._scripts = {}
        return {"ok": True}

    def cmd_release(self, _args):
        self._release.set()
        self._release = threading.Event()
        return {"ok": True}

    def cmd_configure(self, args):
        with self.lock:
            self.settings.update(args)
            return dict(self.settings)

    # serving ---------------------------------------------------------------
    def _route_of(self, role, path):
        """The handler of a path: its own route, else the longest "<folder>/*" above it."""
        function = self.routes.get((role, path))
        if function is not None:
            return function
        best = None
        for (owner, pattern), handler in self.routes.items():
            if owner == role and pattern.endswith("/*") and path.startswith(pattern[:-1]):
                if best is None or len(pattern) > len(best[0]):
                    best = (pattern, handler)
        return best[1] if best else None

    def _take_script(self, route):
        with self.lock:
            queue = self._scripts.get(route)
            if not queue:
                return None
            script = queue[0]
            if script["count"] > 0:
                script["count"] -= 1
                if script["count"] == 0:
                    queue.pop(0)
            return script

    def _parse(self, handler, body, listener_role=None):
        split = urllib.parse.urlsplit(handler.path)
        if listener_role in self.at_root:
            role, path = listener_role, urllib.parse.unquote(split.path.lstrip("/"), errors="replace")
        else:
            parts = split.path.lstrip("/").split("/", 1)
            role = parts[0]
            path = urllib.parse.unquote(parts[1], errors="replace") if len(parts) > 1 else ""
        # http.server gives the request line as latin-1 text: these are its bytes
        query, query_charset = _decode_pairs(split.query.encode("latin-1"))
        content_type = handler.headers.get("Content-Type", "")
        form, form_charset = [], None
        if body and content_type.lower().startswith("application/x-www-form-urlencoded"):
            form, form_charset = _decode_pairs(body, _charset_of(content_type))
        headers = [[name, value] for name, value in handler.headers.items()]
        request = Request(handler.command, role, path, handler.path, query, form,
                          handler.headers.get("Cookie"), headers, body)
        return request, query_charset, form_charset

    def _serve(self, handler, body, listener_role=None):
        request, query_charset, form_charset = self._parse(handler, body, listener_role)
        route = f"{request.role}/{request.path}"
        # a role with an origin of its own is served on its listener only, and that one
        # serves nothing else
        here = request.role == listener_role if listener_role else request.role not in self.own_origin
        script = self._take_script(route) if here else None
        function = self._route_of(request.role, request.path) if here else None
        answer = None
        if script is None or not any(k in script for k in ("status", "body", "bodyHex")):
            if function is None:
                answer = text_response(f"no route {route}", charset="utf-8", status=404)
            else:
                try:
                    answer = function(request) or Response()
                except Exception as error:  # a broken route answers 500 and says why
                    log(self.name, f"route {route} failed: {error!r}")
                    answer = text_response(f"route failed: {error!r}", charset="utf-8", status=500)
        if script is not None:
            answer = _scripted(script, answer)
        try:
            body_text = body.decode("utf-8")
        except UnicodeDecodeError:
            body_text = ""
        fields = {"method": request.method, "role": request.role, "path": request.path,
                  "rawPath": request.raw_path, "query": [list(p) for p in request.query],
                  "queryCharset": query_charset, "form": [list(p) for p in request.form],
                  "formCharset": form_charset, "cookie": request.cookie,
                  "headers": request.headers, "body": body_text, "bodyHex": body.hex(),
                  "status": answer.status}
        if script is not None:
            fields["scripted"] = True
            fields["fault"] = script.get("fault")
        fields.update(request.notes)
        # Taken before the request is recorded: a "release" sent once the test sees the
        # record must end this wait.
        released = self._release
        self.record("request", **fields)
        if script is not None and script.get("delay"):
            released.wait(float(script["delay"]))
        self._answer(handler, answer, script.get("fault") if script else None, released)

    def _answer(self, handler, answer, fault, released):
        if fault == "stall":
            released.wait(STALL_LIMIT)
            handler.close_connection = True
            return
        payload = answer.body
        if answer.status in (204, 304) or 100 <= answer.status < 200:
            payload = b""  # these answers have no body: bytes left behind would be misread
        length = len(payload)
        if fault == "drop":
            payload = payload[:len(payload) // 2]
        elif fault == "truncate":
            payload = payload[:len(payload) // 2]
            length = len(payload)
        handler.send_response(answer.status)
        handler.send_header("Content-Type", answer.content_type)
        for name, value in answer.headers:
            handler.send_header(name, value)
        if answer.status not in (204, 304):
            handler.send_header("Content-Length", str(length))
        if fault == "drop":
            handler.send_header("Connection", "close")
        handler.end_headers()
        handler.wfile.write(payload)
        handler.wfile.flush()
        if fault == "drop":
            handler.close_connection = True
            try:
                handler.connection.shutdown(2)
            except OSError:
                pass


def _scripted(script, answer):
    """The answer a script makes of the handler's answer (None when the script replaces it)."""
    if any(k in script for k in ("status", "body", "bodyHex")):
        charset = script.get("charset", "gb18030").lower()
        kind = script.get("type", "text")
        status = int(script.get("status", 200))
        if "bodyHex" in script:
            answer = Response(status, bytes.fromhex(script["bodyHex"]),
                              _content_type(kind, charset), kind=kind)
        else:
            answer = text_response(script.get("body", ""), charset=charset, kind=kind, status=status)
        answer.headers = [tuple(h) for h in script.get("headers", [])]
    fault = script.get("fault")
    if fault == "500":
        return text_response("internal error", charset="utf-8", status=500)
    if fault == "malformed":
        broken = {"json": '{"broken": [1, 2', "xml": "<root><open>text</root"}.get(answer.kind, "\x00")
        if answer.text is not None:
            return text_response(answer.text[:len(answer.text) // 2] + broken,
                                 charset=answer.charset, kind=answer.kind, status=answer.status)
        return Response(answer.status, answer.body[:len(answer.body) // 2] + broken.encode(),
                        answer.content_type, answer.headers, kind=answer.kind)
    if fault == "wrongCharset" and answer.text is not None:
        other = "utf-8" if answer.charset == "gb18030" else "gb18030"
        wrong = text_response(answer.text, charset=answer.charset, kind=answer.kind,
                              status=answer.status, headers=answer.headers)
        wrong.body = answer.text.encode(other)
        return wrong
    return answer


def md5_hex(text):
    """Lower-case hexadecimal MD5 of a text's UTF-8 bytes (signatures of the reports)."""
    return hashlib.md5(text.encode("utf-8")).hexdigest()
