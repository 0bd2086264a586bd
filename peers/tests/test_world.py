"""The world the service plays by default: rooms on air for the chat-room clients, their
speakers' streams for the media clients, its clock, and quiet rooms on request."""
import socket
import struct
import time
import unittest

from Cryptodome.Cipher import AES

from peers import cast
from peers import world
from peers import mediawire as wire
from peers import roommsg
from peers.tests.support import ServiceProcess, wait_for
from peers.tests.test_chatroom_entry import ChatClient, login_body
from peers.tests.test_push_server import PushClient

ROOM = 10003


class Client(ChatClient):
    """A chat-room client that reads the room's messages, enciphered ones deciphered."""

    def enter(self, room, user_id=10086, name="tester"):
        self.send(login_body(user_id=user_id, room_id=room, name=name))
        self.body_of(5516)
        self.key = self.agree(user_id)
        self.user_id = user_id

    def message(self, seconds):
        """The next message if one arrives within `seconds`: (type, fields), else None."""
        self.sock.settimeout(max(0.01, seconds))
        try:
            body = self.body()
        except socket.timeout:
            return None
        message = roommsg.decode(body)
        if message["type"] == 5509:
            inner = AES.new(self.key, AES.MODE_ECB).decrypt(bytes.fromhex(message["fields"]["data"]))
            message = roommsg.decode(inner)
        return message["type"], message["fields"]

    def messages(self, seconds):
        """Every message that arrives within `seconds`: [(type, fields)]."""
        found = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            message = self.message(deadline - time.monotonic())
            if message is None:
                break
            found.append(message)
        return found

    def drain(self):
        """Every message until nothing more comes for a second (the clock stands)."""
        found = []
        while True:
            more = self.messages(1.0)
            if not more:
                return found
            found.extend(more)

    def upto(self, found, seconds=30):
        """Reads messages until found(type, fields) holds for one of them: [(type, fields)]
        read, that one last; what comes after it stays unread."""
        seen = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            message = self.message(deadline - time.monotonic())
            if message is not None:
                seen.append(message)
                if found(*message):
                    return seen
        raise AssertionError(f"not among {[kind for kind, _ in seen]}")

    def until(self, found, seconds=30):
        """Reads messages until found(type, fields) holds for one of them; that one."""
        return self.upto(found, seconds)[-1][1]


class ServiceTestCase(unittest.TestCase):
    """One service process for the class, reset before each test."""

    @classmethod
    def setUpClass(cls):
        cls.service = ServiceProcess()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.service.post("/reset")


class WorldTest(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()

    def client(self):
        client = Client(self.service.addresses["chatroom"][0])
        self.clients.append(client)
        return client

    def room_state(self, room):
        return next(r for r in self.service.post("/world/state")["rooms"] if r["id"] == room)

    def test_the_public_chat_notice_names_someone_of_the_room(self):
        for room in [r["id"] for r in self.service.post("/world/state")["rooms"]]:
            with self.subTest(room=room, anchor=self.room_state(room)["anchor"]):
                client = self.client()
                client.enter(room)
                fields = dict(client.upto(lambda kind, _: kind == 5410))
                listed = [u["user_id"] for u in fields[5591]["users"]]
                self.assertIn(fields[5410]["operator_id"], listed[1:])
                client.close()
                self.clients.remove(client)

    def test_a_room_on_air_tells_its_state_then_what_happens(self):
        client = self.client()
        client.enter(ROOM)
        first = client.upto(lambda kind, _: kind == 5529)
        kinds = [kind for kind, _ in first]
        self.assertEqual(kinds[:8], [5591, 5590, 5413, 5415, 5348, 5541, 5410, 5529])
        fields = dict(first)
        state = self.room_state(ROOM)
        listed = [u["user_id"] for u in fields[5591]["users"]]
        self.assertEqual(listed[0], 10086, "the own user first")
        self.assertEqual(sorted(listed[1:]), sorted(u["id"] for u in state["users"]))
        speakers = {s["mic_index"]: s for s in fields[5415]["speakers"] if s["speaker_id"]}
        self.assertTrue(1 <= len(speakers) <= 3)
        for mic, speaker in speakers.items():
            self.assertEqual(state["mics"][str(mic)], speaker["speaker_id"])
            self.assertEqual(speaker["video"]["channel_id"], speaker["audio"]["channel_id"] + 1)
        media = self.service.addresses["media"][0]
        self.assertEqual(fields[5541]["servers"][0]["port"], media["port"])
        self.assertEqual(fields[5529], {"user_id": 10086, "balance": 1500, "reserved1": 0, "reserved2": 0})
        # What happens in the room goes on arriving: chat lines, and more (the clock moves
        # the room on a minute).
        self.service.post("/world/clock", {"advance": 60})
        later = set()

        def lively(kind, _fields):
            later.add(kind)
            return 5383 in later and bool({5408, 5587, 5591, 5382} & later)
        client.until(lively)

    def test_an_anchor_account_holds_power_above_5_in_its_own_room_only(self):
        cases = [(10001, 900001, "小雪", 6), (10003, 900001, "小雪", 0), (10001, 10086, "tester", 0)]
        for room, user_id, name, power in cases:
            with self.subTest(room=room, user=user_id):
                client = self.client()
                client.enter(room, user_id=user_id, name=name)
                users = client.until(lambda kind, _: kind == 5591)["users"]
                self.assertEqual((users[0]["user_id"], users[0]["power"]), (user_id, power))

    def test_the_clock_plays_what_falls_due_and_the_crowd_changes(self):
        self.service.post("/world/clock", {"pause": True})
        client = self.client()
        client.enter(ROOM)
        client.until(lambda kind, _: kind == 5529)
        before = {u["id"] for u in self.room_state(ROOM)["users"]}
        played = self.service.post("/world/clock", {"advance": 1200})["played"][str(ROOM)]
        self.assertGreater(played["chat"], 100)
        self.assertGreater(played["arrival"] + played["departure"], 20)
        after = {u["id"] for u in self.room_state(ROOM)["users"]}
        self.assertNotEqual(before, after)
        # The client saw the same crowd change: arrivals and departures that lead from the
        # first list to the room as it now stands.
        seen = client.drain()
        present = set(before)
        for kind, fields in seen:
            if kind == 5591:
                present |= {user["user_id"] for user in fields["users"]}
            elif kind == 5382:
                present.discard(fields["user_id"])
        self.assertEqual(present, after)
        # The next minute is as lively as the first.
        minute = self.service.post("/world/clock", {"advance": 60})["played"][str(ROOM)]
        self.assertGreaterEqual(minute["chat"], 5)

    def test_every_whisper_to_the_client_has_the_whisper_kind(self):
        self.service.post("/world/clock", {"pause": True})
        client = self.client()
        client.enter(ROOM)
        client.until(lambda kind, _: kind == 5529)
        # A step plays at most one whisper to a client: ten steps of 40 s play several.
        sent = sum(self.service.post("/world/clock", {"advance": 40})["played"].get(str(ROOM), {}).get("whisper", 0)
                   for _ in range(10))
        lines = [fields for kind, fields in client.drain() if kind == 5383]
        whispers = [line for line in lines if line["inner_target_id"] == client.user_id]
        self.assertEqual(len(whispers), sent)
        self.assertGreaterEqual(len(whispers), 3)
        self.assertEqual({(line["chat_kind"], line["target_id"]) for line in whispers},
                         {(2, client.user_id)})
        self.assertEqual({line["chat_kind"] for line in lines if line not in whispers}, {0})

    def test_a_quiet_room_plays_nothing(self):
        self.service.post("/world/quiet", {"rooms": [ROOM]})
        client = self.client()
        client.enter(ROOM)
        self.service.post("/world/clock", {"advance": 60})
        self.assertEqual(client.messages(0.5), [])
        noisy = self.client()
        noisy.enter(10001, user_id=10087)
        noisy.until(lambda kind, _: kind == 5591)  # the other rooms stay on air

    def test_others_in_the_room_see_arrivals_and_public_lines(self):
        first, second = self.client(), self.client()
        first.enter(ROOM, user_id=10086)
        first.until(lambda kind, _: kind == 5529)
        second.enter(ROOM, user_id=10087, name="second")
        arrival = first.until(lambda kind, fields: kind == 5591 and fields["users"][0]["user_id"] == 10087)
        self.assertEqual(arrival["users"][0]["nickname"], "second")
        second.send(roommsg.encode(5383, {"room_id": ROOM, "target_id": 0, "mood": "", "control": "",
                                           "content": "hello room", "inner_sender_id": 10087,
                                           "inner_target_id": 0, "chat_kind": 0, "last_sender_id": 10087}))
        line = first.until(lambda kind, fields: kind == 5383 and fields["content"] == "hello room")
        self.assertEqual(line["inner_sender_id"], 10087)

    def media_client(self):
        """A media client of user 10086 in ROOM, once the feed of the room's speakers reached
        it: every speaker's audio and video, key frames among the video."""
        client = self.client()
        client.enter(ROOM)
        listed = client.until(lambda kind, _: kind == 5415)["speakers"]
        speakers = {s["mic_index"]: s for s in listed if s["speaker_id"]}
        media = self.service.addresses["media"][0]
        server = (media["host"], media["port"])
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sock.close)
        sock.bind(("127.0.0.1", 0))
        sock.settimeout(0.5)
        login = struct.pack("<HqHI", 11, 10086, 734, 1)
        sock.sendto(wire.build_rtp(wire.PT_SESSION, 1, payload=login), server)
        wanted = {s["audio"]["channel_id"] for s in speakers.values()} | \
                 {s["video"]["channel_id"] for s in speakers.values()}
        seen, keys = {}, set()
        deadline = time.monotonic() + 120  # a cold media cache makes them first
        while time.monotonic() < deadline and not (wanted <= set(seen) and keys):
            try:
                data, source = sock.recvfrom(65536)
            except socket.timeout:
                continue
            if source != server:
                continue  # meant for whoever held this port before
            header, _payload = wire.parse_rtp(data)
            if header.pt in (11, 29):
                seen[header.ssrc] = seen.get(header.ssrc, 0) + 1
                if header.pt == 29 and header.marker:
                    keys.add(header.ssrc)
        self.assertLessEqual(wanted, set(seen))
        self.assertTrue(keys, "video comes with key frames")
        return sock

    def test_the_media_server_streams_the_speakers_to_a_client_in_the_room(self):
        sock = self.media_client()
        # Quiet: the streams stop.
        self.service.post("/world/quiet", {})
        wait_for(lambda: self._drained(sock), timeout=10)

    def test_the_feed_ends_once_its_client_is_gone(self):
        # The engine closes its socket without a logout, and the room stays entered.
        sock = self.media_client()
        port = sock.getsockname()[1]
        sock.close()
        gone = wait_for(lambda: [e for e in self.service.get("/received?peer=media") if e["kind"] == "unreachable"])
        self.assertEqual([(e["to"], e["feeds"]) for e in gone], [(f"127.0.0.1:{port}", 1)])

    @staticmethod
    def _drained(sock):
        """True when nothing more arrives for a second."""
        sock.settimeout(1.0)
        try:
            while True:
                sock.recvfrom(65536)
                return False
        except socket.timeout:
            return True


class PushNoticesTest(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.service.post("/world/clock", {"pause": True})
        self.push = PushClient(self.service.addresses["push"][0])
        self.addCleanup(self.push.close)
        self.push.login()
        self.assertEqual(self.push.answer(), (0, b""))
        self.conn = wait_for(lambda: [e["conn"] for e in self.service.get("/received?peer=push")
                                      if e["kind"] == "answer"])[-1]

    def notices(self):
        return [e["text"] for e in self.service.get("/received?peer=push")
                if e["kind"] == "notice" and e["conn"] == self.conn and "<msg_type>2<" in e["text"]]

    def test_the_world_sends_a_flower_notice_every_few_minutes(self):
        # World seconds from the push login to each notice, the clock stepped 10 s at a time.
        step, at, seen = 10, [], 0
        self.service.post("/world/clock", {"advance": 0})  # the login is seen at the paused time
        for elapsed in range(step, 20 * 60 + step, step):
            self.service.post("/world/clock", {"advance": step})
            count = len(self.notices())
            at += [elapsed] * (count - seen)
            seen = count
        gaps = [b - a for a, b in zip([0] + at, at)]
        low, high = (60 * world.PUSH_NOTICE_MINUTES * f for f in world.PUSH_SPREAD)
        self.assertGreaterEqual(len(gaps), 4, at)
        self.assertTrue(all(low <= gap <= high + step for gap in gaps), at)
        charset, text = self.push.push()
        self.assertEqual(charset, 0)
        self.assertRegex(text.decode(), r"^<m><msg_type>2</msg_type><msg_text>.+送给主播.+一朵鲜花</msg_text></m>$")

    def test_a_notice_on_request_quiet_or_not(self):
        self.service.post("/world/quiet")
        self.service.post("/world/clock", {"advance": 20 * 60})
        self.assertEqual(self.notices(), [], "a quiet world sends none by itself")
        answer = self.service.post("/world/notice")
        self.assertEqual(answer["conns"], [self.conn])
        _, text = self.push.push()
        self.assertIn(answer["texts"][0], text.decode())
        self.assertEqual(len(self.notices()), 1)


class AccountsTest(ServiceTestCase):
    """The one account book behind the gateway, the chat rooms and the web services."""

    def account(self, user_id):
        return self.service.post("/world/account", {"user_id": user_id})

    def test_the_test_accounts(self):
        member, anchor = self.account(10086), self.account(900001)
        self.assertEqual((member["profile"]["nickname"], member["balance"]), ("tester", 1500))
        self.assertEqual(anchor["profile"]["nickname"], "小雪")

    def test_the_crowd_has_sexes_areas_and_ages_of_its_own(self):
        people = [self.account(pid)["profile"] for pid in cast.crowd_ids() + cast.singer_ids()]
        this_year = time.localtime().tm_year
        self.assertEqual({p["sex"] for p in people}, {0, 1})
        self.assertGreater(len({(p["province"], p["city"]) for p in people}), 5)
        ages = {this_year - p["birth_year"] for p in people}
        self.assertGreater(len(ages), 5)
        self.assertTrue(all(cast.AGES[0] <= age <= cast.AGES[1] for age in ages), ages)
        self.service.post("/reset")
        self.assertEqual([self.account(pid)["profile"] for pid in cast.crowd_ids() + cast.singer_ids()], people,
                         "the same people after a reset")

    def test_reset_brings_back_the_first_state(self):
        client = Client(self.service.addresses["chatroom"][0])
        try:
            client.enter(ROOM)
            client.send(roommsg.encode(5586, {"user_id": 10086, "target_id": 1, "gift_id": 8, "gift_name": "跑车",
                                              "count": 1, "option": 0, "note": ""}))
            wait_for(lambda: self.account(10086)["balance"] == 1000)
        finally:
            client.close()
        self.service.post("/reset")
        self.assertEqual(self.account(10086)["balance"], 1500)


if __name__ == "__main__":
    unittest.main()
