"""Web services (HTTP)."""
import http.server
import threading

from .base import Peer, address


class WebPeer(Peer):
    name = "web"

    def start(self):
        peer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length > 0 else b""
                peer.record("request", method=self.command, path=self.path, body=body.hex())
                status, content_type, payload = peer.respond(self.command, self.path, body)
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            do_GET = _answer
            do_POST = _answer

        self.server = http.server.ThreadingHTTPServer((self.host, 0), Handler)
        self.server.daemon_threads = True
        thread = threading.Thread(target=self.server.serve_forever, name="web", daemon=True)
        self.threads.append(thread)
        thread.start()

    def respond(self, method, path, body):
        return 404, "text/plain", b"not found"

    def stop(self):
        super().stop()
        self.server.shutdown()
        self.server.server_close()

    def addresses(self):
        return [address(self.server.socket)]
