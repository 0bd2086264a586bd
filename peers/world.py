"""The living world the service plays by default: every room of the directory on air.

Each room has its anchor (when the directory lists the anchor online) and singers on
microphones 1 to 3, one to three of them at a time, each with a moving picture that shows
the microphone and the singer's name and a tune of their own, a queue of singers waiting
for a microphone, and a crowd with names, avatars, levels and powers. A client that enters
such a room (chat-room login and key agreement) gets the room as it stands: its users and
their levels (an anchor account in its own room with power 6), the microphones and speakers, the queue, the room's media server, public
chat opened, its balance, and the anchor's greeting. From then on it gets what happens in
the room: chat lines, whispers to the client's user, flowers, gifts between users,
fireworks, awards, loudspeaker lines, arrivals and departures, and now and then a change on
the microphones. The media server streams the speakers' audio and video to every client
logged in to it whose user is in the room (peers/media.py, "world feeds"). The push
server sends a flower notice to each logged-in client every few minutes (PUSH_NOTICE_MINUTES
on average, each interval drawn from two thirds to four thirds of it, the first one counted
from the client's push login).

Time: the scheduler runs on the world clock, the monotonic clock plus whatever the
control channel added ("clock"); what falls due when the clock leaps is played at once, in
order. Media pacing stays on the real clock.

Control (POST /world/<command>):
  quiet  {rooms: [ids] | absent}   those rooms (or every room) go quiet: nothing is played
                                   to clients that enter them from now on, no media, no
                                   push notices when the whole world is quiet; scripted
                                   rooms (chatroom play, send...) then behave as before
  live   {rooms: [ids] | absent}   on air again (the default; POST /reset also brings it)
  clock  {advance: seconds, pause: bool}
                                   moves the world clock on and plays what falls due;
                                   answers {now, played: {room id: {kind: count}}};
                                   pause true stops the clock's own running (it then moves
                                   only when advanced), false lets it run on from there
  state  {}                        {now, live, rooms: [{id, name, anchor, users: [{id,
                                   nickname}], mics: {"1": id | null, ...}, queue,
                                   counts: {kind: count}, sessions: [conn]}]}
  account {user_id}                the service's account of that user (peers/accounts.py):
                                   {id, balance, profile, saved_rooms, follows, names}
  notice {}                        a flower notice now to every logged-in push connection,
                                   quiet or not (their next ones stay due as they were);
                                   answers {conns: [connection numbers], texts: [...]}
"""
import collections
import random
import threading
import time

from . import cast
from .base import CommandError, Peer, log
from .roomchat import chat_line
from .roomscript import WHISPER_KIND
from .webroutes.directory import ANCHORS as DIRECTORY_ANCHORS
from .webroutes.directory import ROOMS as DIRECTORY_ROOMS

MICS = (1, 2, 3)
CROWD_RANGE = (7, 13)
# Mean intervals of the room's events, seconds of world time (each drawn from the range).
INTERVALS = {
    "chat": (2.5, 6.0), "flower": (8.0, 16.0), "gift": (10.0, 20.0), "fireworks": (50.0, 110.0),
    "award": (80.0, 160.0), "arrival": (10.0, 22.0), "departure": (10.0, 22.0),
    "loudspeaker": (90.0, 180.0), "mic": (120.0, 240.0),
}
WHISPER_FIRST, WHISPER_INTERVAL = 8.0, (35.0, 70.0)
# Mean minutes between two flower notices of the push server to one client.
PUSH_NOTICE_MINUTES = 3.0
PUSH_SPREAD = (2 / 3, 4 / 3)
AAC, X264 = 4, 7
VIDEO_SIZE, VIDEO_FPS = (240, 180), 10
MIC_COLOURS = {1: "0x8a2b4e", 2: "0x2b5f8a", 3: "0x2b8a52"}
# The power an anchor account holds in its own room (above 5: the room's apps include the salary).
ANCHOR_POWER = 6
GIFTS = [(3, "玫瑰", 1, 99), (9, "幸运星", 1, 10), (8, "跑车", 1, 1), (100000107, "话筒", 1, 5),
         (100000218, "舞鞋", 1, 3)]
FIREWORKS = [(100000172, "大烟花"), (100000173, "小烟花")]
MEDIA_SERVER_NAME = "电信"
TICK = 0.1


def channels(room_index, mic):
    """(audio, video) channel ids of a microphone of a room: the streams' SSRCs."""
    audio = 1000 + 100 * room_index + 2 * mic
    return audio, audio + 1


def arrival(listed):
    """A user entering the room: the user list's message with that one user."""
    return {"type": 5591, "fields": {"last": 1, "kinds": [], "users": [listed]}}


def video_spec(room_id, mic, person):
    return {"kind": "video", "width": VIDEO_SIZE[0], "height": VIDEO_SIZE[1], "fps": VIDEO_FPS,
            "seconds": 20, "gop": 20, "color": MIC_COLOURS[mic],
            "scene": {"label": f"{mic}麦 {person.nickname}", "seed": (person.id * 7 + mic) % 1000}}


def audio_spec(person):
    return {"kind": "audio", "rate": 44100, "channels": 2, "bitrate": 64000, "seconds": 20,
            "tune": person.id % 4096}


class Room:
    def __init__(self, index, entry, rng):
        self.index = index
        self.id = int(entry["id"])
        self.name = entry["name"]
        self.rng = rng
        self.users = {}                   # id -> Person, speakers and queue included
        self.mics = {mic: None for mic in MICS}
        self.queue = []
        self.due = {}
        self.counts = collections.Counter()
        self.sessions = {}                # conn number -> chat session
        self.whispers = {}                # conn number -> due
        self.anchor, self.anchor_mic = None, 0
        self.pack_mark = 0

    def speakers(self):
        return [(mic, self.users[pid]) for mic, pid in sorted(self.mics.items()) if pid is not None]

    def crowd(self):
        busy = set(self.mics.values()) | set(self.queue) | ({self.anchor.id} if self.anchor else set())
        return [p for pid, p in self.users.items() if pid not in busy]


class World(Peer):
    name = "world"

    def __init__(self, seed="lumora-world"):
        super().__init__()
        self.seed = seed
        self.offset = 0.0
        self.paused_at = None             # the monotonic time the clock stopped at
        self.wake = threading.Event()
        # Taken by whoever plays what falls due, so a clock leap plays (and counts) all of it.
        self.play_lock = threading.Lock()
        self.chatroom = self.media = self.push = None
        self.live_all = True
        self.quiet_rooms = set()
        self.push_due = {}                # push conn number -> due
        self.rooms = {}
        self._build()

    # the world ------------------------------------------------------------------------------
    def now(self):
        paused = self.paused_at
        return (paused if paused is not None else time.monotonic()) + self.offset

    def _build(self):
        rng = random.Random(self.seed)
        online = {str(a["id"]): bool(a.get("online")) for a in DIRECTORY_ANCHORS}
        singers = cast.singer_ids()
        rng.shuffle(singers)
        crowd = cast.crowd_ids()
        rng.shuffle(crowd)
        start = self.now()
        for index, entry in enumerate(DIRECTORY_ROOMS):
            room = Room(index, entry, random.Random(f"{self.seed}:{entry['id']}"))
            anchor, mic = cast.anchor_of(room.id)
            if anchor is not None and online.get(str(anchor.id), False):
                room.anchor, room.anchor_mic = anchor, mic
                room.users[anchor.id] = anchor
                room.mics[mic] = anchor.id
            wanted = 1 + index % 3 if room.anchor is None else index % 3
            for mic in MICS:
                if wanted <= 0 or room.mics[mic] is not None or not singers:
                    continue
                singer = cast.PEOPLE[singers.pop()]
                room.users[singer.id] = singer
                room.mics[mic] = singer.id
                wanted -= 1
            if singers:
                singer = cast.PEOPLE[singers.pop()]
                room.users[singer.id] = singer
                room.queue.append(singer.id)
            for _ in range(rng.randint(*CROWD_RANGE)):
                if crowd:
                    person = cast.PEOPLE[crowd.pop()]
                    room.users[person.id] = person
            for kind, (low, high) in INTERVALS.items():
                room.due[kind] = start + room.rng.uniform(0.5, 1.0) * room.rng.uniform(low, high)
            self.rooms[room.id] = room
        self.free_crowd = crowd
        self.free_singers = singers

    def room(self, room_id):
        try:
            return self.rooms.get(int(room_id))
        except (TypeError, ValueError):
            return None

    def on_air(self, room_id):
        with self.lock:
            return self.live_all and int(room_id or 0) in self.rooms and int(room_id) not in self.quiet_rooms

    def live(self):
        with self.lock:
            return self.live_all and len(self.quiet_rooms) < len(self.rooms)

    # life cycle -----------------------------------------------------------------------------
    def start(self):
        self.spawn(self._run, name="world")
        # Not joined at stop: it only fills the media cache and may be inside ffmpeg.
        threading.Thread(target=self._prepare_media, name="world-media", daemon=True).start()

    def stop(self):
        super().stop()
        self.wake.set()

    def addresses(self):
        return []  # no socket of its own

    def on_reset(self):
        with self.lock:
            self.live_all = True
            self.quiet_rooms = set()
            if self.paused_at is not None:
                self.offset -= time.monotonic() - self.paused_at
                self.paused_at = None

    def _prepare_media(self):
        """Makes the speakers' media ahead of the first client (cached across runs)."""
        if self.media is None:
            return
        for room in list(self.rooms.values()):
            for mic, person in self.speakers(room.id):
                if self.stopping.is_set():
                    return
                self.media.prepare_world_media(video_spec(room.id, mic, person), audio_spec(person))

    def _run(self):
        while not self.stopping.is_set():
            self.wake.wait(TICK)
            self.wake.clear()
            try:
                with self.play_lock:
                    self.play_due(self.now())
            except Exception as error:  # the world keeps turning
                log(self.name, f"scheduler step failed: {error!r}")

    # scheduling -----------------------------------------------------------------------------
    def play_due(self, now):
        """Plays every event due by `now`, room by room in time order; the counts played."""
        played = {}
        for room in list(self.rooms.values()):
            counts = collections.Counter()
            while True:
                with self.lock:
                    kind, due = min(room.due.items(), key=lambda item: item[1])
                    if due > now:
                        break
                    low, high = INTERVALS[kind]
                    room.due[kind] = due + room.rng.uniform(low, high)
                    steps, audience = self._event(room, kind)
                if steps:
                    counts[kind] += 1
                    with self.lock:
                        room.counts[kind] += 1
                    self._send(room, steps, audience)
            self._whispers(room, now, counts)
            if counts:
                played[room.id] = dict(counts)
        self._push_notices(now)
        return played

    def _event(self, room, kind):
        """The steps of one event of the room (state changed under the lock), and to whom."""
        rng = room.rng
        everyone = list(room.users.values())
        if not everyone:
            return [], None
        target = room.anchor or (room.speakers()[0][1] if room.speakers() else rng.choice(everyone))
        if kind == "chat":
            sender = rng.choice(everyone)
            text = rng.choice(cast.CHAT_LINES)
            if sender is room.anchor:
                text = f"欢迎大家来到{room.name}" if rng.random() < 0.3 else text
            return [chat_line(room.id, sender.id, 0, text, 0)], None
        if kind == "flower":
            sender = rng.choice(everyone)
            return [{"type": 5408, "fields": {"room_id": room.id, "target_id": target.id, "sender_id": sender.id,
                                              "flower_index": rng.randint(1, 3)}}], None
        if kind == "gift":
            sender = rng.choice(everyone)
            receiver = rng.choice([p for _, p in room.speakers()] or [target])
            gift_id, name, low, high = rng.choice(GIFTS)
            count = rng.randint(low, high)
            room.pack_mark += 1
            return [{"type": 5587, "encrypt": True, "fields": {
                "sender_id": sender.id, "target_id": receiver.id, "gift_id": gift_id, "gift_name": name,
                "use_count": count, "count_a": 0, "pack_mark": room.pack_mark, "pack_begin": 1,
                "count_b": count}}], None
        if kind == "fireworks":
            sender = rng.choice(everyone)
            gift_id, _ = rng.choice(FIREWORKS)
            return [{"type": 5588, "fields": {"user_id": sender.id, "user_name": sender.nickname,
                                              "gift_id": gift_id, "use_count": 1, "points": 0}}], None
        if kind == "award":
            lucky = rng.choice(everyone)
            return [{"type": 5535, "fields": {
                "pack_mark": 0, "user_id": lucky.id, "user_name": lucky.nickname, "gift_id": 9, "reserved1": 0,
                "entries": [{"award_count": 1, "award_times": rng.choice([50, 100, 500]), "points": 100,
                             "reserved": 0}]}}], None
        if kind == "loudspeaker":
            sender = rng.choice(everyone)
            return [{"type": 5530, "fields": {"sender_id": sender.id, "sender_name": sender.nickname,
                                              "marks": [1, 0, 0, 0, 0, 0],
                                              "content": rng.choice(cast.LOUDSPEAKER_LINES),
                                              "inner_sender_id": sender.id}}], None
        if kind == "arrival":
            steps = []
            crowd = room.crowd()
            if len(crowd) >= CROWD_RANGE[1] + 2:
                # A full room: somebody goes as the newcomer comes, so arrivals keep their pace.
                leaving = rng.choice(crowd)
                del room.users[leaving.id]
                self.free_crowd.append(leaving.id)
                steps.append({"type": 5382, "fields": {"user_id": leaving.id, "leave_type": 0, "reason": ""}})
            if not self.free_crowd:
                return steps, None
            person = cast.PEOPLE[self.free_crowd.pop(rng.randrange(len(self.free_crowd)))]
            room.users[person.id] = person
            steps += [arrival(person.listed()), {"type": 5590, "fields": {"last": 1, "records": [person.levels()]}}]
            return steps, None
        if kind == "departure":
            crowd = room.crowd()
            if len(crowd) <= CROWD_RANGE[0]:
                return [], None
            person = rng.choice(crowd)
            del room.users[person.id]
            self.free_crowd.append(person.id)
            return [{"type": 5382, "fields": {"user_id": person.id, "leave_type": 0, "reason": ""}}], None
        if kind == "mic":
            return self._mic_change(room), None
        return [], None

    def _mic_change(self, room):
        """A singer leaves a microphone, or one from the queue takes a free one."""
        rng = room.rng
        taken = [mic for mic, pid in room.mics.items() if pid is not None and mic != room.anchor_mic]
        free = [mic for mic, pid in room.mics.items() if pid is None]
        speakers = len(taken) + (1 if room.anchor else 0)
        if free and room.queue and (speakers < 2 or rng.random() < 0.5):
            mic = rng.choice(free)
            room.mics[mic] = room.queue.pop(0)
        elif taken and speakers > 1:
            mic = rng.choice(taken)
            room.queue.append(room.mics[mic])
            room.mics[mic] = None
        else:
            return []
        crowd = []
        if len(room.queue) > 2:
            leaving = room.users.pop(room.queue.pop(0))
            self.free_singers.append(leaving.id)
            crowd.append({"type": 5382, "fields": {"user_id": leaving.id, "leave_type": 0, "reason": ""}})
        elif not room.queue and self.free_singers:
            singer = cast.PEOPLE[self.free_singers.pop(rng.randrange(len(self.free_singers)))]
            room.users[singer.id] = singer
            room.queue.append(singer.id)
            crowd += [arrival(singer.listed()), {"type": 5590, "fields": {"last": 1, "records": [singer.levels()]}}]
        return crowd + self._room_steps(room, users=False)

    def _whispers(self, room, now, counts):
        with self.lock:
            due = [(number, room.sessions[number]) for number, when in room.whispers.items()
                   if when <= now and number in room.sessions]
            for number, _ in due:
                room.whispers[number] = now + room.rng.uniform(*WHISPER_INTERVAL)
            speaker = room.anchor or (room.speakers()[0][1] if room.speakers() else None)
        for _, session in due:
            if speaker is None or not self.on_air(room.id):
                continue
            counts["whisper"] += 1
            with self.lock:
                room.counts["whisper"] += 1
            text = room.rng.choice(cast.WHISPERS)
            self._deliver(session, [chat_line(room.id, speaker.id, session.user_id, text, WHISPER_KIND)])

    @staticmethod
    def _push_interval():
        return 60 * PUSH_NOTICE_MINUTES * random.uniform(*PUSH_SPREAD)

    def _push_notices(self, now):
        if self.push is None or not self.live():
            return
        for session in self.push.logged_in_sessions():
            with self.lock:
                due = self.push_due.setdefault(session.number, now + self._push_interval())
                if due > now:
                    continue
                self.push_due[session.number] = now + self._push_interval()
            self._push_notice(session)

    def _push_notice(self, session):
        """A flower notice of some room to one push connection; its text."""
        with self.lock:
            room = random.choice(list(self.rooms.values()))
            sender = random.choice(list(room.users.values()))
            star = room.anchor or sender
        text = f"{sender.nickname}送给主播{star.nickname}一朵鲜花"
        self.push.notify_text(session, text)
        return text

    # what a client is told ------------------------------------------------------------------
    def _room_steps(self, room, users=True):
        """The room as it stands (called with the lock held)."""
        steps = []
        if users:
            listed = [p.listed(on_mic=p.id in room.mics.values()) for p in room.users.values()]
            steps.append({"type": 5591, "fields": {"last": 1, "kinds": [], "users": listed}})
            steps.append({"type": 5590, "fields": {"last": 1, "records": [p.levels() for p in room.users.values()]}})
        mics = []
        for index in range(4):
            mics.append({"kind": 0, "index": index, "has_video": 1, "audio_codec": AAC, "sample_rate": 44100,
                         "kbps": 64, "channels": 2, "bits": 16, "video_codec": X264, "fps": VIDEO_FPS,
                         "video_value": 0, "video_byte": 0, "state": 0x6 if index in MICS else 0,
                         "time_length": 0, "manager_id": room.anchor.id if room.anchor else 0, "speak_time": 0})
        speakers = [{"destination_id": 0, "mic_index": 0, "speaker_id": 0}]
        for mic in MICS:
            pid = room.mics[mic]
            if pid is None:
                speakers.append({"destination_id": 0, "mic_index": mic, "speaker_id": 0})
                continue
            audio_id, video_id = channels(room.index, mic)
            speakers.append({"destination_id": 0, "mic_index": mic, "speaker_id": pid, "has_audio": 1,
                             "audio": {"codec": AAC, "sample_rate": 44100, "kbps": 64, "channels": 2, "bits": 16,
                                       "channel_id": audio_id},
                             "has_video": 1,
                             "video": {"codec": X264, "fps": VIDEO_FPS, "width": VIDEO_SIZE[0],
                                       "height": VIDEO_SIZE[1], "bit_count": 24, "channel_id": video_id}})
        steps.append({"type": 5413, "fields": {"mics": mics}})
        steps.append({"type": 5415, "fields": {"speakers": speakers}})
        steps.append({"type": 5348, "fields": {"users": [{"user_id": pid} for pid in room.queue]}})
        return steps

    def enter(self, session):
        """A client entered a room (login answered, key agreed): it gets the room as it stands."""
        room = self.room(session.room_id)
        if room is None or not self.on_air(room.id):
            return False
        account = self.book.known(session.user_id)
        own = {"user_id": session.user_id, "nickname": session.user_name or self.book.nickname(session.user_id, ""),
               "photo": self._photo(session.user_id), "user_state": 0,
               "power": ANCHOR_POWER if account is not None and account.anchor_room == room.id else 0}
        # The scheduler waits, so no event of the room reaches the client before the room.
        with self.play_lock:
            with self.lock:
                steps = self._room_steps(room)
                steps[0]["fields"]["users"].insert(0, own)
                others = list(room.sessions.values())
                room.sessions[session.number] = session
                room.whispers[session.number] = self.now() + WHISPER_FIRST
            media = self.media.world_server(0) if self.media is not None else None
            if media is not None:
                steps.append({"type": 5541, "fields": {"change_type": 0, "servers": [
                    {"name": MEDIA_SERVER_NAME, "address": media[0], "port": media[1]}]}})
            # Public chat opened by someone of the room, so the notice can name them: the
            # anchor, else the first singer.
            opener = room.anchor or (room.speakers()[0][1] if room.speakers() else None)
            steps.append({"type": 5410, "fields": {"operator_id": opener.id if opener else 0,
                                                   "room_id": room.id, "property_type": 1, "value": 1}})
            steps.append({"type": 5529, "fields": {"user_id": session.user_id,
                                                   "balance": max(0, self.book.balance(session.user_id))}})
            if room.anchor is not None:
                greeting = f"欢迎来到{room.name}，喜欢就点个关注吧"
                steps.append(chat_line(room.id, room.anchor.id, 0, greeting, 0))
            self._deliver(session, steps)
        for other in others:
            self._deliver(other, [arrival(own)])
        return True

    def leave(self, session):
        """The client's connection to the room ended."""
        room = self.room(session.room_id)
        if room is None:
            return
        with self.lock:
            if room.sessions.pop(session.number, None) is None:
                return
            room.whispers.pop(session.number, None)
            others = list(room.sessions.values())
        for other in others:
            self._deliver(other, [{"type": 5382, "fields": {"user_id": session.user_id, "leave_type": 0,
                                                            "reason": ""}}])
        if self.media is not None and not self.sessions_of_user(session.user_id):
            self.media.stop_world_feeds(session.user_id)

    def sessions_of_user(self, user_id):
        with self.lock:
            return [s for room in self.rooms.values() for s in room.sessions.values() if s.user_id == user_id]

    def share(self, session, steps):
        """Something a client did in the room that the other clients there see."""
        room = self.room(session.room_id)
        if room is None or not self.on_air(room.id):
            return
        with self.lock:
            others = [s for number, s in room.sessions.items() if number != session.number]
        for other in others:
            self._deliver(other, steps)

    def _photo(self, user_id):
        account = self.book.known(user_id)
        return account.profile["photo"] if account else 1

    def _send(self, room, steps, audience=None):
        if not self.on_air(room.id):
            return
        with self.lock:
            sessions = list(room.sessions.values()) if audience is None else audience
        for session in sessions:
            self._deliver(session, steps)
        if any(step["type"] in (5413, 5415) for step in steps) and self.media is not None:
            self.media.refresh_world_feeds(room.id)

    def _deliver(self, session, steps):
        if self.chatroom is None or session.closed:
            return
        try:
            self.chatroom.play(session, steps)
        except (CommandError, OSError) as error:
            log(self.name, f"room {session.room_id}: connection {session.number} missed an event: {error}")

    # for the media server -------------------------------------------------------------------
    def speakers(self, room_id):
        room = self.room(room_id)
        if room is None:
            return []
        with self.lock:
            return list(room.speakers())

    def media_room(self, user_id):
        """The on-air room a user is in (through a chat-room connection), else None."""
        with self.lock:
            for room in self.rooms.values():
                if any(s.user_id == user_id and not s.closed for s in room.sessions.values()):
                    return room.id if self.live_all and room.id not in self.quiet_rooms else None
        return None

    def streams(self, room_id):
        """[(mic, kind, ssrc, spec)] of the room's speakers' audio and video."""
        room = self.room(room_id)
        if room is None:
            return []
        found = []
        for mic, person in self.speakers(room_id):
            audio_id, video_id = channels(room.index, mic)
            found.append((mic, 1, audio_id, audio_spec(person)))
            found.append((mic, 2, video_id, video_spec(room_id, mic, person)))
        return found

    # control ----------------------------------------------------------------------------------
    def _rooms_of(self, args):
        rooms = args.get("rooms")
        if rooms is None:
            return None
        if not isinstance(rooms, list) or any(self.room(r) is None for r in rooms):
            raise CommandError(f"world: rooms must list rooms of the world {sorted(self.rooms)}")
        return {int(r) for r in rooms}

    def cmd_quiet(self, args):
        rooms = self._rooms_of(args)
        with self.lock:
            if rooms is None:
                self.live_all = False
            else:
                self.quiet_rooms |= rooms
        if self.media is not None:
            self.media.refresh_world_feeds(None)
        return self.cmd_state({})

    def cmd_live(self, args):
        rooms = self._rooms_of(args)
        with self.lock:
            if rooms is None:
                self.live_all = True
                self.quiet_rooms = set()
            else:
                self.quiet_rooms -= rooms
        return self.cmd_state({})

    def cmd_clock(self, args):
        advance = args.get("advance", 0)
        if isinstance(advance, bool) or not isinstance(advance, (int, float)) or not 0 <= advance <= 86400:
            raise CommandError("world: advance is a number of seconds from 0 to 86400")
        pause = args.get("pause")
        if pause is not None and not isinstance(pause, bool):
            raise CommandError("world: pause is true or false")
        with self.play_lock:
            with self.lock:
                if pause is True and self.paused_at is None:
                    self.paused_at = time.monotonic()
                elif pause is False and self.paused_at is not None:
                    self.offset -= time.monotonic() - self.paused_at
                    self.paused_at = None
                self.offset += advance
            played = self.play_due(self.now())
        return {"now": self.now(), "played": {str(k): v for k, v in played.items()}}

    def cmd_account(self, args):
        """One account of the book: {id, balance, profile, saved_rooms, follows, names}."""
        account = self.book.get(args.get("user_id"))
        if account is None:
            raise CommandError("world: account needs a user_id above 0")
        with self.book.lock:
            return {"id": account.id, "balance": account.balance, "profile": dict(account.profile),
                    "saved_rooms": [list(r) for r in account.saved_rooms], "follows": sorted(account.follows),
                    "names": sorted(account.names)}

    def cmd_notice(self, _args):
        if self.push is None:
            raise CommandError("world: no push server")
        sessions = self.push.logged_in_sessions()
        return {"conns": [s.number for s in sessions], "texts": [self._push_notice(s) for s in sessions]}

    def cmd_state(self, _args):
        with self.lock:
            rooms = []
            for room in self.rooms.values():
                rooms.append({"id": room.id, "name": room.name, "on_air": self.live_all and room.id not in self.quiet_rooms,
                              "anchor": room.anchor.id if room.anchor else None,
                              "users": [{"id": p.id, "nickname": p.nickname} for p in room.users.values()],
                              "mics": {str(m): pid for m, pid in room.mics.items()}, "queue": list(room.queue),
                              "counts": dict(room.counts), "sessions": sorted(room.sessions)})
            return {"now": self.now(), "live": self.live_all, "rooms": rooms}
