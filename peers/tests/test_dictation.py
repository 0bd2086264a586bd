import json
import urllib.error
import urllib.parse

from .test_web import WebTestBase


class DictationRouteTest(WebTestBase):
    def recognize(self, fields):
        status, _, body = self.fetch(self.roots["dictation"] + "recognize",
                                     data=urllib.parse.urlencode(fields).encode())
        self.assertEqual(status, 200)
        return json.loads(body, object_pairs_hook=lambda pairs: [list(p) for p in pairs])

    def test_parameters_and_app_id_are_recorded_in_order(self):
        self.recognize([("init", "appid=0a1b2c3d,timeout=2000"), ("domain", "sms"), ("vad_eos", "500")])
        [record] = self.requests()
        self.assertEqual(record["parameters"], [["domain", "sms"], ["vad_eos", "500"]])
        self.assertEqual(record["appId"], "0a1b2c3d")
        self.recognize([("domain", "sms")])
        self.assertEqual(self.requests()[-1]["appId"], "")

    def test_default_answer_keeps_the_pieces_in_order(self):
        answer = dict(self.recognize([("init", "appid=1")]))
        self.assertEqual(answer["code"], 0)
        self.assertEqual([key for key, _ in answer["results"][0]], ["你好", "世界"])

    def test_queued_answers_serve_their_count_then_the_default(self):
        self.service.post("/web/dictationAnswer", {"results": [{"b": 1, "a": 2}], "count": 2})
        self.service.post("/web/dictationAnswer", {"code": 10118, "description": "no speech"})
        cases = [
            ([[["b", 1], ["a", 2]]], 0, ""),
            ([[["b", 1], ["a", 2]]], 0, ""),
            ([], 10118, "no speech"),
            ([[["你好", 96], ["世界", 90]]], 0, ""),
        ]
        for results, code, description in cases:
            with self.subTest(code=code, results=results):
                answer = dict(self.recognize([("init", "appid=1")]))
                self.assertEqual(answer["results"], results)
                self.assertEqual((answer["code"], answer["description"]), (code, description))

    def test_clear_drops_queued_answers(self):
        self.service.post("/web/dictationAnswer", {"code": 1})
        self.service.post("/web/dictationClear", {})
        self.assertEqual(dict(self.recognize([("init", "")]))["code"], 0)

    def test_a_bad_count_is_refused(self):
        with self.assertRaises(urllib.error.HTTPError):
            self.service.post("/web/dictationAnswer", {"count": "many"})
