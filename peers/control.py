"""Control channel: a small JSON-over-HTTP server on loopback.

  GET  /health                 {"ok": true}
  GET  /addresses              every address the service serves
  GET  /received[?peer=NAME]   what the peers received, decoded, in arrival order
  POST /reset                  forget logs, scripts and faults; drop connections
  POST /NAME/COMMAND           a peer's command with a JSON body (faults, scripts...)
  POST /shutdown               stop the service
"""
import http.server
import json
import threading
import urllib.parse

from .base import CommandError, log


class ControlServer:
    def __init__(self, service, host="127.0.0.1", port=0):
        self.service = service
        control = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _reply(self, status, value):
                payload = (json.dumps(value) + "\n").encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = urllib.parse.parse_qs(url.query)
                if url.path == "/health":
                    return self._reply(200, {"ok": True})
                if url.path == "/addresses":
                    return self._reply(200, control.service.addresses())
                if url.path == "/received":
                    names = query.get("peer")
                    return self._reply(200, control.service.received(names[0] if names else None))
                return self._reply(404, {"error": f"no such path {url.path}"})

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length > 0 else b""
                try:
                    args = json.loads(raw) if raw.strip() else {}
                except ValueError as error:
                    return self._reply(400, {"error": f"bad JSON: {error}"})
                path = urllib.parse.urlsplit(self.path).path.strip("/").split("/")
                try:
                    if path == ["reset"]:
                        control.service.reset()
                        return self._reply(200, {"ok": True})
                    if path == ["shutdown"]:
                        self._reply(200, {"ok": True})
                        threading.Thread(target=control.service.shutdown, daemon=True).start()
                        return None
                    if len(path) == 2:
                        result = control.service.command(path[0], path[1], args)
                        return self._reply(200, result if result is not None else {"ok": True})
                    return self._reply(404, {"error": f"no such path {self.path}"})
                except CommandError as error:
                    return self._reply(400, {"error": str(error)})
                except Exception as error:
                    log("control", f"command {self.path} failed: {error!r}")
                    return self._reply(500, {"error": repr(error)})

        self.server = http.server.ThreadingHTTPServer((host, port), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, name="control", daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def address(self):
        host, port = self.server.socket.getsockname()[:2]
        return {"host": host, "port": port}
