"""Small HTTP server for the HTTP client tests. Prints "PORT <n>" and serves until its
standard input closes (the test process went away) or it is terminated.

  GET  /status/<code>   answers <code> with body "status <code>" and "X-Test: yes"
  GET|POST /echo        answers JSON {"method", "body", "cookie", "content_type", "path"}
  GET  /stall           sends nothing for 30 s
  GET  /trickle         sends 30 bytes, one every 0.1 s
  GET  /redirect        302 to /status/200
  GET|POST /to?code=<c>&url=<address>   answers <c> with Location <address>
  GET  /chain/<n>       302 to /chain/<n - 1>; /chain/0 to /status/200
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def reply(self, code, body, content_type="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def echo(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        answer = {
            "method": self.command,
            "path": self.path,
            "body": body.decode("latin-1"),
            "cookie": self.headers.get("Cookie"),
            "content_type": self.headers.get("Content-Type"),
            "headers": [[name, value] for name, value in self.headers.items()],
        }
        self.reply(200, json.dumps(answer).encode(), "application/json")

    def redirect(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        self.reply(int(query["code"][0]), b"moved", extra=[("Location", query["url"][0])])

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/to":
            self.redirect()
        elif path.startswith("/chain/"):
            left = int(path.split("/")[2])
            self.reply(302, b"", extra=[("Location", "/chain/%d" % (left - 1) if left > 0 else "/status/200")])
        elif path.startswith("/status/"):
            code = int(path.split("/")[2])
            self.reply(code, ("status %d" % code).encode(), extra=[("X-Test", "yes")])
        elif path == "/echo":
            self.echo()
        elif path == "/stall":
            time.sleep(30)
        elif path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "30")
            self.end_headers()
            for _ in range(30):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.1)
        elif path == "/redirect":
            self.reply(302, b"", extra=[("Location", "/status/200")])
        else:
            self.reply(404, b"no such path")

    def do_POST(self):
        if self.path.split("?")[0] == "/echo":
            self.echo()
        elif self.path.split("?")[0] == "/to":
            self.redirect()
        else:
            self.reply(404, b"no such path")

    do_PUT = do_POST


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
