import hashlib
import json
import socket
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

from .support import ServiceProcess


class WebTestBase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = ServiceProcess()
        cls.web = cls.service.addresses["web"][0]
        cls.roots = cls.web["roots"]

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.service.post("/reset")

    def fetch(self, url, data=None, headers=None, method=None):
        """(status, headers, body) of one request; HTTP errors are answers too."""
        request = urllib.request.Request(url, data=data, headers=headers or {}, method=method)
        try:
            with urllib.request.urlopen(request, timeout=5) as reply:
                return reply.status, reply.headers, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def requests(self):
        return [e for e in self.service.get("/received?peer=web") if e["kind"] == "request"]

    def balance(self, user_id):
        return self.service.post("/world/account", {"user_id": user_id})["balance"]

    def script(self, **args):
        return self.service.post("/web/script", args)


class RoutingAndRecordingTest(WebTestBase):
    def test_every_role_has_a_root_on_the_one_listener(self):
        base = f"http://{self.web['host']}:{self.web['port']}/"
        for role in ("statistics", "analytics", "install", "pushRegistration"):
            self.assertEqual(self.roots[role], f"{base}{role}/")

    def test_unknown_role_or_path_is_404_and_still_recorded(self):
        for url in (self.roots["statistics"] + "nothing.php",
                    f"http://{self.web['host']}:{self.web['port']}/nobody/x"):
            status, _, _ = self.fetch(url)
            self.assertEqual(status, 404)
        self.assertEqual([r["status"] for r in self.requests()], [404, 404])

    def test_query_and_form_fields_are_recorded_in_order_with_cookie_and_headers(self):
        cases = [
            # (query, body, content type, expected query, expected form, form charset)
            ("b=2&a=1&b=3", None, None, [["b", "2"], ["a", "1"], ["b", "3"]], [], None),
            ("name=%E5%B0%8F%E6%98%8E%20%26%3D%23%2B%25%3F", None, None,
             [["name", "小明 &=#+%?"]], [], None),
            ("search_name=%D6%D0%CE%C4", None, None, [["search_name", "中文"]], [], None),
            ("", b"z=1&y=%F0%9F%98%80&x=", "application/x-www-form-urlencoded; charset=utf-8", [],
             [["z", "1"], ["y", "😀"], ["x", ""]], "utf-8"),
            ("", b"k=%D6%D0", "application/x-www-form-urlencoded", [], [["k", "中"]], "gb18030"),
        ]
        for query, body, content_type, want_query, want_form, charset in cases:
            with self.subTest(query=query, body=body):
                self.service.post("/reset")
                headers = {"Cookie": "captcha=abc", "X-Probe": "1"}
                if content_type:
                    headers["Content-Type"] = content_type
                self.fetch(self.roots["analytics"] + "event" + ("?" + query if query else ""),
                           data=body, headers=headers)
                record, = self.requests()
                self.assertEqual(record["query"], want_query)
                self.assertEqual(record["form"], want_form)
                self.assertEqual(record["formCharset"], charset)
                self.assertEqual(record["cookie"], "captcha=abc")
                self.assertIn(["X-Probe", "1"], record["headers"])
                self.assertEqual(record["bodyHex"], (body or b"").hex())
                self.assertEqual(record["method"], "POST" if body else "GET")

    def test_records_arrive_in_order(self):
        for n in range(5):
            self.fetch(self.roots["analytics"] + f"event?n={n}", data=b"")
        self.assertEqual([r["query"] for r in self.requests()], [[["n", str(n)]] for n in range(5)])


class ScriptingTest(WebTestBase):
    def test_scripted_answer_serves_its_count_then_the_route_answers_again(self):
        self.script(route="analytics/start", status=201, body="你好", charset="gb18030", count=2)
        answers = [self.fetch(self.roots["analytics"] + "start", data=b"") for _ in range(3)]
        self.assertEqual([a[0] for a in answers], [201, 201, 200])
        self.assertEqual(answers[0][2], "你好".encode("gb18030"))
        self.assertEqual(answers[0][1]["Content-Type"], "text/plain; charset=GB18030")
        self.assertEqual(answers[2][2], b"ok")
        self.assertEqual([r.get("scripted", False) for r in self.requests()], [True, True, False])

    def test_count_zero_answers_until_cleared_and_scripts_queue_in_order(self):
        self.script(route="analytics/start", body="first", count=1)
        self.script(route="analytics/start", body="always", count=0)
        bodies = [self.fetch(self.roots["analytics"] + "start", data=b"")[2] for _ in range(3)]
        self.assertEqual(bodies, [b"first", b"always", b"always"])
        self.service.post("/web/clear", {"route": "analytics/start"})
        self.assertEqual(self.fetch(self.roots["analytics"] + "start", data=b"")[2], b"ok")

    def test_xml_declares_its_charset_and_json_says_it_in_the_header(self):
        for kind, charset, text, header in (
                ("xml", "gb18030", "<a>中</a>", "text/xml; charset=GB18030"),
                ("xml", "utf-8", "<a>中</a>", "text/xml; charset=UTF-8"),
                ("json", "gb18030", '{"a": "中"}', "application/json; charset=GB18030")):
            with self.subTest(kind=kind, charset=charset):
                self.script(route="analytics/config", body=text, type=kind, charset=charset)
                _, headers, body = self.fetch(self.roots["analytics"] + "config")
                self.assertEqual(headers["Content-Type"], header)
                decoded = body.decode(charset)
                if kind == "xml":
                    name = {"gb18030": "GB18030", "utf-8": "UTF-8"}[charset]
                    self.assertTrue(decoded.startswith(f'<?xml version="1.0" encoding="{name}"?>'))
                self.assertTrue(decoded.endswith(text))

    def test_unknown_fault_or_route_is_refused(self):
        for args in ({"route": "analytics/start", "fault": "explode"}, {"route": "nopath"}):
            with self.assertRaises(urllib.error.HTTPError) as caught:
                self.script(**args)
            self.assertEqual(caught.exception.code, 400)


class FaultTest(WebTestBase):
    def raw_exchange(self, path, timeout=5):
        """(status line, declared length, body bytes read until the server closed)."""
        with socket.create_connection((self.web["host"], self.web["port"]), timeout=timeout) as sock:
            sock.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
            data = b""
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
                head, _, body = data.partition(b"\r\n\r\n")
                length = [int(line.split(b":")[1]) for line in head.split(b"\r\n")
                          if line.lower().startswith(b"content-length")]
                if length and len(body) >= length[0]:
                    break
        head, _, body = data.partition(b"\r\n\r\n")
        length = [int(line.split(b":")[1]) for line in head.split(b"\r\n")
                  if line.lower().startswith(b"content-length")]
        return head.split(b"\r\n")[0], (length[0] if length else None), body

    def test_500_drop_truncate_malformed_and_wrong_charset(self):
        text = '{"values": ["中文", "字符集"], "n": 12345}'
        for fault, check in (
                ("500", lambda line, length, body: self.assertIn(b" 500 ", line)),
                ("drop", lambda line, length, body: self.assertLess(len(body), length)),
                ("truncate", lambda line, length, body: (
                    self.assertEqual(len(body), length),
                    self.assertEqual(body, text.encode("utf-8")[:len(text.encode("utf-8")) // 2]))),
                ("malformed", lambda line, length, body: self.assertRaises(
                    ValueError, json.loads, body.decode("utf-8", errors="replace"))),
                ("wrongCharset", lambda line, length, body: (
                    self.assertEqual(body, text.encode("gb18030")),
                    self.assertNotEqual(body, text.encode("utf-8"))))):
            with self.subTest(fault=fault):
                self.script(route="analytics/config", body=text, type="json", charset="utf-8", fault=fault)
                line, length, body = self.raw_exchange("/analytics/config")
                check(line, length, body)
                self.assertEqual(self.requests()[-1]["fault"], fault)

    def test_stall_holds_the_answer_until_released(self):
        self.script(route="analytics/config", fault="stall")
        outcome = {}

        def ask():
            try:
                outcome["answer"] = self.raw_exchange("/analytics/config", timeout=10)
            except OSError as error:
                outcome["error"] = error
        thread = threading.Thread(target=ask)
        thread.start()
        deadline = time.monotonic() + 5
        while not self.requests() and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(len(self.requests()), 1, "the stalled request is recorded on arrival")
        time.sleep(0.2)
        self.assertTrue(thread.is_alive(), "no answer while stalled")
        self.service.post("/web/release")
        thread.join(5)
        self.assertFalse(thread.is_alive())
        self.assertEqual(outcome.get("answer", (b"", None, b""))[0], b"", "closed without an answer")


class AreaRoutesTest(WebTestBase):
    def test_online_time_signature_is_checked_with_the_configured_salt(self):
        self.service.post("/web/configure", {"promotionSalt": "salt[1"})
        pairs = [("userid", "7"), ("mac", "D-1"), ("ip", "D-1"), ("ontime", "90"), ("product", "12"),
                 ("qid1", "1000"), ("qid2", "1001"), ("version", "3.0.814.0")]
        good = hashlib.md5(("&".join(f"{k}={v}" for k, v in pairs) + "salt[1").encode()).hexdigest()
        for m, valid in ((good, True), ("0" * 32, False)):
            query = urllib.parse.urlencode(pairs + [("m", m)])
            self.fetch(self.roots["statistics"] + "extend.php?" + query)
            record = self.requests()[-1]
            self.assertEqual(record["expectedM"], good)
            self.assertEqual(record["signatureValid"], valid)

    def test_install_report_fields_are_read_by_name(self):
        blob = "lumora||0||3.0.814.0||install||1000||1001||DEV-1||2013-05-01%2012:00:00||1234567890123456789"
        status, _, body = self.fetch(self.roots["statistics"] + "interface/clientlog/e.gig?" + blob)
        self.assertEqual((status, body), (200, b"1"))
        install = self.requests()[-1]["install"]
        self.assertEqual(install["device"], "DEV-1")
        self.assertEqual(install["installed"], "2013-05-01 12:00:00")
        self.assertEqual(install["number"], "1234567890123456789")

    def test_install_reporter_state_report_and_mark(self):
        state = lambda device: self.fetch(self.roots["install"] + "state?device=" + device)[2]
        self.assertEqual(state("A"), b"0")
        self.service.post("/web/installState", {"state": 1})
        self.assertEqual(state("A"), b"1")
        self.service.post("/web/installAnswer", {"answer": "0"})
        self.assertEqual(self.fetch(self.roots["install"] + "report", data=b"device=A")[2], b"0")
        self.fetch(self.roots["install"] + "mark", data=b"device=A",
                   headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual((state("A"), state("B")), (b"2", b"1"))

    def test_push_token_is_32_bytes_and_deliveries_leave_the_queue(self):
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        token = self.fetch(self.roots["pushRegistration"] + "register", data=b"device=A", headers=form)[2]
        self.assertEqual(token, hashlib.sha256(b"A").digest())
        self.service.post("/web/pushDeliver", {"payload": {"aps": {"type": 1}}, "device": "A"})
        self.service.post("/web/pushDeliver", {"payload": {"aps": {"type": 2}}})
        fetch = lambda device: json.loads(self.fetch(self.roots["pushRegistration"] + "deliveries?device=" + device)[2])
        self.assertEqual(fetch("B"), [{"aps": {"type": 2}}])
        self.assertEqual(fetch("A"), [{"aps": {"type": 1}}])
        self.assertEqual(fetch("A"), [])

    def test_analytics_configuration_can_be_replaced(self):
        self.service.post("/web/analyticsConfig", {"values": {"KUAIYONG_IS_OK": "1"}})
        _, headers, body = self.fetch(self.roots["analytics"] + "config?appkey=k")
        self.assertEqual(json.loads(body), {"KUAIYONG_IS_OK": "1"})
        self.assertIn("charset=UTF-8", headers["Content-Type"])


class OwnOriginSitesTest(WebTestBase):
    def test_sites_have_origins_of_their_own_and_serve_only_their_role(self):
        shared = f"http://{self.web['host']}:{self.web['port']}/"
        origins = set()
        for site in ("main", "backpack", "outside"):
            root = self.roots[site]
            origin = root[:-len(site) - 1]
            self.assertNotEqual(origin, shared)
            origins.add(origin)
            status, headers, _ = self.fetch(root + "page.html")
            self.assertEqual(status, 200)
            self.assertIn("text/html", headers["Content-Type"])
            # the site's pages are not on the shared listener, nor other roles on the site
            self.assertEqual(self.fetch(shared + site + "/page.html")[0], 404)
            self.assertEqual(self.fetch(origin + "statistics/extend.php")[0], 404)
        self.assertEqual(len(origins), 3)
        self.assertEqual(self.fetch(self.roots["main"][:-5] + "backpack/page.html")[0], 404)

    def test_page_lists_its_links_and_calls_escaped(self):
        query = urllib.parse.urlencode([("call", "GetUserInfo"), ("call", "x</script>"),
                                        ("link", "enterChatRoom://12,x"), ("link", "a\"><b>"),
                                        ("title", "<i>")])
        _, _, body = self.fetch(self.roots["outside"] + "page.html?" + query)
        page = body.decode("utf-8")
        self.assertIn('id="link0" style="top:60px" href="enterChatRoom://12,x"', page)
        self.assertIn('href="a&quot;&gt;&lt;b&gt;"', page)
        self.assertIn('["GetUserInfo", "x<\\/script>"]', page)
        self.assertNotIn("<i>", page)
        self.assertEqual(page.count("</script>"), 1)

    def test_form_cookie_and_redirect_pages(self):
        status, _, body = self.fetch(self.roots["main"] + "form", data=b"a=1&b=%E4%B8%AD",
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 200)
        self.assertIn("POST<br>a=1<br>b=中", body.decode("utf-8"))
        _, headers, _ = self.fetch(self.roots["backpack"] + "cookie?name=k&value=v")
        self.assertEqual(headers["Set-Cookie"], "k=v; Path=/backpack/")
        to = self.roots["outside"] + "page.html"
        status, headers, _ = self.fetch_no_redirect(self.roots["main"] + "redirect?to=" + urllib.parse.quote(to))
        self.assertEqual((status, headers["Location"]), (302, to))

    def test_the_development_host_serves_its_pages_at_its_root(self):
        root = self.roots["development"]
        self.assertRegex(root, r"^http://127\.0\.0\.1:\d+/$")
        self.assertNotEqual(root, f"http://{self.web['host']}:{self.web['port']}/")
        status, _, body = self.fetch(root + "enterRoom.html?roomId=9<1>")
        self.assertEqual(status, 200)
        self.assertIn("Room 9&lt;1&gt;", body.decode("utf-8"))
        self.assertEqual(self.fetch(root + "development/enterRoom.html")[0], 404)
        record = self.requests()[0]
        self.assertEqual((record["role"], record["path"]), ("development", "enterRoom.html"))

    def test_reports_read_the_scrambled_password_back(self):
        key = {"start": 0x1234, "multiplier": 0x5D, "addend": 0x2B}

        def scramble(password, salt):
            def encipher(data, state):
                out = bytearray()
                for b in data:
                    e = b ^ (state >> 8)
                    out.append(e)
                    state = ((e + state) * key["multiplier"] + key["addend"]) & 0xFFFF
                return bytes(out)
            return (encipher(b"%03d" % salt, key["start"]) + encipher(password.encode(), salt)).hex()

        cases = [("1001," + scramble("p'w,中", 7), key, "1001", "p'w,中", "007"),
                 ("1001," + scramble("pw", 999), None, "1001", None, None),
                 (",", key, "", None, None),
                 ("5,zz", key, "5", None, None)]
        for info, configured, user_id, password, salt in cases:
            with self.subTest(info=info):
                self.service.post("/reset")
                if configured:
                    self.service.post("/web/configure", {"webPasswordScrambler": configured})
                self.fetch(self.roots["main"] + "report", data=json.dumps({"results": {"GetUserInfo": info}}).encode())
                record = self.requests()[-1]
                self.assertEqual((record["userInfoId"], record["userInfoPassword"], record["userInfoSalt"]),
                                 (user_id, password, salt))

    def fetch_no_redirect(self, url):
        class Keep(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args, **kwargs):
                return None
        opener = urllib.request.build_opener(Keep)
        try:
            with opener.open(url, timeout=5) as reply:
                return reply.status, reply.headers, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()


if __name__ == "__main__":
    unittest.main()
