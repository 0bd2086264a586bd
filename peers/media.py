"""Media server (RTP/RTCP over UDP): the session with the engine and the microphones' streams.

Sockets: two media servers on 127.0.0.1 (addresses()[0] and [1]; "server" below is that index).
A client normally logs in to server 0; server 1 lets a test move the session elsewhere.

What each server does by itself (the "session" command changes it):
- A login (payload type 104, type 11 short or 103 long) is answered in the form the client used:
  short -> type 21 {user, result, token}; long -> type 102 {user, 734, token, device, result};
  result 1 and the login's own token unless told otherwise. Every login is answered.
- A keep-alive (type 1) is answered with type 70 {user, value, token, 0}: every listed field,
  20 bytes ("answer_size": "stated" cuts it to 18; the token push likewise to 22 from 24).
- A switch request (type 100) is answered once with type 101 echoing {user, mic, channel, kind,
  on, request}; its copies (same sender, sequence number and bytes) get no second answer.
- Every packet that asks for it (payload type 104, or 110 and above other than an ECHO, with the
  marker and the extension flag set) gets an ECHO (payload type 110, extension kind 1, payload
  "ECHO"), each copy.
- A resend request (payload type 105) is answered from the ring of packets streamed on its SSRC
  (the packet as first made, before impairments), once per request, to the requester.
- A round-trip probe (a 28-byte RTCP sender report) is answered with a receiver report whose
  one block (source id 0, reporter 0) carries the probe's middle NTP word as last-SR.
Answers, ECHOs and resends go out from the socket the packet came in on.

Everything that arrives is recorded in order (GET /received?peer=media). Every entry has
"server", "source" ("host:port") and "hex"; RTP entries also "pt", "rtp_seq", "ts", "ssrc",
"marker" and, with the extension flag, "ext_kind". Kinds:
  login      form ("short" / "long"), user, version, token, [device, client_type], reliable
             (asked for an ECHO), repeat (a copy of a recent packet), reply (result sent, or null)
  keepalive  user, value, token, reliable, repeat, answered
  logout     user, token, reliable, repeat
  list_ack   user, list_seq, reliable, repeat
  switch     user, mic, channel, stream_kind (1 audio, 2 video), on, request, reliable,
             repeat, answered
  (a session payload longer than its layout also carries extra_bytes)
  control    a payload-104 packet that does not parse: type (or null), error
  echo       the client's ECHO of a reliable packet the server sent (rtp_seq)
  internal   other packets of payload type 110 and above
  resend_request  ssrc and rtp_seq from its payload, header_ssrc, answered
  rtcp       packets: [{pt, count, length, ...}]: SR {ssrc, ntp_seconds, ntp_fraction,
             ntp_middle, rtp_ts, packets, octets, blocks}, RR {reporter, blocks}, blocks
             {ssrc, fraction, lost, highest, jitter, lsr, dlsr}, SDES {chunks: [{ssrc, items,
             cname, padding}]}, others {hex}; a packet may carry "error" (blocks cut short);
             error: why the walk stopped early, or null
  probe      ntp_seconds, ntp_fraction, ntp_middle, answered
  rtp        any other RTP packet (header fields only)
  malformed  reason (shorter than 12 bytes, header counts past the datagram, resend payload
             not 8 bytes)
The server's own events:
  impaired     one per impairment when it is applied: job, type, ssrc, rtp_seq, packet (index
               in its stream from 0), frame (index in its stream), and copies / by / to / size /
               field as the rule says; a pause: job, type "pause", at_ms, ms
  stream_done  job, state ("done" / "stopped"), streams: [{ssrc, packets_sent, datagrams,
               last_seq}]
  unreachable  server, to ("host:port"), jobs (numbers), feeds (count): the system answered a
               datagram to that address "port unreachable", and the jobs and world feeds
               streaming there were stopped (the client is gone: a stream going on would
               reach whatever socket takes that port next)

Commands (POST /media/<name>, JSON body). "server" (default 0) picks the sending socket; "to"
("host:port") defaults to the client that last sent a session packet to that server, else to
any server; without either the command fails.
  session         settings of the automatic answers (only "server"'s when given, else all):
                  login "accept" | "fail" | "silent"; fail_result (default 2); reply_type 21 |
                  102 (default 21 for short logins, 102 for long); reply_token (answer with this
                  token instead of the login's); keepalive "answer" | "silent"; answer_size
                  "listed" | "stated"; switch "answer" | "silent"; echo true | false; resend
                  true | false; probe "answer" | "silent". Returns {servers: [settings]}.
  state           {servers: [{server, address, settings, client, user, token, form,
                  logged_in}]}
  login_state     {result=1, user?} sends type 20 {user, result}; user defaults to the server's
                  logged-in user.
  token_push      {token, result=1, user?} sends type 71 {user, result, token, 0, 0}.
  mic_list        {payload (hex, default empty), seq?, reliable=false} sends payload type 106;
                  its RTP sequence number is the list sequence (default: the server's next).
  close_stream    {ssrc} sends payload type 103 with that SSRC (the stream's channel id).
  send_control    {payload (hex), pt=104, seq?, ssrc=0, reliable=false} any RTP packet.
  send_raw        {hex} any datagram as it stands.
  receiver_report {blocks: [{ssrc, fraction=0 (0-255), lost=0, highest=0, jitter=0, lsr=0,
                  dlsr=0}], reporter=0} an RTCP receiver report.
  The commands that send return {server, to, seq, hex} (send_raw: {server, to}).
  "reliable" sets the marker and extension kind 0: the client ECHOes it (kind "echo") when its
  payload type is 104; a microphone list (106) gets its list_ack only.

  media           prepares a medium; returns its info {name, kind, path, frames, duration_ms,
                  fps | rate, channels, width, height, bitrate}:
                    {name: "cif" | "vga" | "aac-lc" | "aac-lc-mono"}: generated (352x288 or
                      640x480 testsrc2, 15 fps, 20 s, baseline, no B-frames, GOP 30, AUDs and
                      repeated headers; AAC-LC ADTS 44.1 kHz stereo 96 kbit/s or mono 64 kbit/s,
                      20 s of tones)
                    {name: "mic1-red" | "mic2-green" | "mic3-blue"}: 176x144 at 10 fps of one
                      plain colour (red, lime green, blue), 20 s, GOP 20: the microphones of the
                      three-microphone room, told apart by colour
                    {name, kind: "video", width, height, fps, seconds, gop, color?}: generated
                      H.264 (color: a colour name or 0xRRGGBB gives a plain picture instead of
                      the test pattern)
                    {name, kind: "audio", rate, channels, bitrate, seconds}: generated AAC-LC
                    {name, path, format: "adts", frame_samples=1024}: an ADTS file (HE-AAC from
                      another encoder too: its headers carry the core rate, so 1024 stays right)
                    {name, path, format: "frames", rate, frame_samples=1024}: a directory of
                      raw AAC frames, one per file, in name order (HE-AAC: output rate, 2048)
                  Video is cut before every access-unit delimiter; a unit with an IDR slice is a
                  key frame. Generated files are cached in $PEERS_MEDIA_CACHE, else
                  <tmp>/peers-media-<uid>, made once across runs and processes. A stream may
                  also name a preset directly or give a spec object as its media.

  stream          starts a job streaming to the client; returns {job, to, streams: [{ssrc, kind,
                  media, start_seq, start_ts, frames, packets, next_seq, next_ts}]}:
    streams       [{ssrc (1..2^32-1, distinct), media (name, spec, or a list played in turn,
                  all of one kind), frames?, seconds?, pt?, framing?, start_seq?, start_ts?,
                  first_frame?}]; frames, seconds, framing and start_seq may also be given for
                  all streams at the top level
    frames        frames per stream (default: its media once; more frames loop the media);
                  seconds: enough frames for that long
    pt            payload type (video 29, audio 11)
    framing       audio payloads: "adts" (ADTS frames as they are; ADTS media only), "raw" (no
                  ADTS header) or "lg" (8-byte "lg" header + raw frame); default adts for ADTS
                  media, else raw. Video payloads are whole access units.
    start_seq     first sequence number (default: seeded, below 10000)
    start_ts      first timestamp in ms (default: seeded); one value for the whole job so that
                  the audio and video of a microphone share their clock
    first_frame   first frame of the media (default 0)
    pace          "wall" (default: each frame when its timestamp is due on the wall clock) or
                  "burst" (everything at once; pauses still wait)
    packet_gap_ms spacing of one frame's packets (wall default 0.5, burst 0)
    stagger_ms    stream i is sent i x this later (wall default 2, burst 0)
    max_payload   frame bytes per packet (default 960). A frame of several packets sets the
                  extension flag on each: the first one's extension-kind field holds the packet
                  count, the others 0; a one-packet frame has no extension. The marker is set on
                  the first packet of a key frame. Packets of a frame share its timestamp.
    ring          packets kept per SSRC for resends (default 2048)
    seed          seeds the defaults and the random impairments (default 0)
    impair        [{type, ssrc? (one or a list; default all streams), selection, options}],
                  applied in order to each stream's packets:
                    drop; duplicate (copies=2 datagrams in all); reorder (sent after by=1 further
                    packets of its stream); truncate (to=11 bytes); oversize (padded to
                    size=1100 bytes); bad_header (field "csrc": CSRC count 15 in a datagram cut
                    to 71 bytes; "extension": extension length 0xFFFF)
                  selection, any of: packets [indexes in the stream], frames [indexes in the
                  stream], seqs [sequence numbers], rate (chance per packet, seeded by seed,
                  ssrc and rule position), at + length (a run of packet indexes)
    pauses        [{at_ms, ms}]: every packet due at or after at_ms (after the start) goes out
                  ms later
    wait          true: return when the job has ended (timeout, default 60 s), with "status"
                  as in "streams"
  streams         {job?, detail=false}: {jobs: [{job, state ("running" / "done" / "stopped"),
                  streams: [{ssrc, packets_sent (dropped ones included), datagrams, last_seq,
                  next_seq, next_ts, impaired (count per type)}]}]}; with detail each stream
                  also has frame_list: [{frame, ts, seq (of its first packet), packets, size,
                  crc32 (of the payload), key}] for every frame of the job's plan.
  wait            {job?, timeout=60}: waits for the job (or all) to end; answers as "streams".
  stop            {job?}: stops the job (or all), waits for it; answers as "streams".
  A job also stops by itself once its client's port is found closed (record "unreachable").
POST /reset stops every job, forgets sessions, settings and rings; prepared media stay.

World feeds: a login answered with result 1 from a user who is in a room on air (the chat
room's world, peers/world.py) starts a feed to the client's address: the audio and video
of every speaker of that room, each on the channel id the room announced as its SSRC,
looping their media, paced on the wall clock, video starting at a key frame. A switch
request turns a microphone's audio or video off or on (video comes back at its next key
frame); a change on the room's microphones changes the streams. The feed ends at the
client's logout, when the user leaves the room, when the room goes quiet, when the
client's port is found closed (see "unreachable" above), or when the client has sent nothing
for 40 s. Feeds are not jobs: "streams", "wait" and "stop" do not
see them; their packets are kept for resends like a job's.
"""
import collections
import heapq
import itertools
import json
import math
import random
import threading
import time

from . import mediastreams as streams
from . import mediawire as wire
from .base import CommandError, UdpPeer, log

SERVER_DEFAULTS = {
    "login": "accept", "fail_result": 2, "reply_type": None, "reply_token": None,
    "keepalive": "answer", "answer_size": "listed", "switch": "answer", "echo": True,
    "resend": True, "probe": "answer",
}
_CHOICES = {"login": ("accept", "fail", "silent"), "keepalive": ("answer", "silent"),
            "answer_size": ("listed", "stated"), "switch": ("answer", "silent"),
            "probe": ("answer", "silent")}
REPLY_SHORT, REPLY_LONG = 21, 102
CONTROL_SEQ_START = 1000
SEEN_WINDOW = 256


class SentRing:
    """The last packets streamed on one SSRC, by sequence number."""

    def __init__(self, size):
        self.size = size
        self.packets = collections.OrderedDict()

    def put(self, seq, data):
        self.packets.pop(seq, None)
        self.packets[seq] = data
        while len(self.packets) > self.size:
            self.packets.popitem(last=False)

    def get(self, seq):
        return self.packets.get(seq)


class Server:
    def __init__(self, index):
        self.index = index
        self.settings = dict(SERVER_DEFAULTS)
        self.client = None
        self.user = None
        self.token = None
        self.form = None
        self.logged_in = False
        self.seen = collections.OrderedDict()
        self.control_seq = CONTROL_SEQ_START

    def first_time(self, source, seq, payload):
        """False for a copy of a recent packet (same sender, sequence number and bytes)."""
        key = (source, seq, bytes(payload))
        if key in self.seen:
            return False
        self.seen[key] = True
        if len(self.seen) > SEEN_WINDOW:
            self.seen.popitem(last=False)
        return True

    def describe(self, address):
        return {"server": self.index, "address": address, "settings": dict(self.settings),
                "client": None if self.client is None else f"{self.client[0]}:{self.client[1]}",
                "user": self.user, "token": self.token, "form": self.form,
                "logged_in": self.logged_in}


class Job:
    def __init__(self, number, streams_, rules, wall, pauses, gap, stagger, server, destination):
        self.number = number
        self.streams = streams_
        self.rules = rules
        self.wall = wall
        self.pauses = sorted(pauses, key=lambda p: p["at_ms"])
        self.gap, self.stagger = gap, stagger
        self.server, self.destination = server, destination
        self.cancel = threading.Event()
        self.finished = threading.Event()
        self.lock = threading.Lock()        # the stats, written by the job's thread
        self.state = "running"
        self.stats = [{"ssrc": s.ssrc, "packets_sent": 0, "datagrams": 0, "last_seq": None,
                       "impaired": collections.Counter()} for s in streams_]
        self.thread = None

    def items(self):
        sources = [streams.impaired(s, streams.stream_packets(s, self.gap, s.index * self.stagger),
                                    self.rules) for s in self.streams]
        return heapq.merge(*sources, key=streams.Item.key)

    def summary(self, detail=False):
        result = {"job": self.number, "state": self.state, "streams": []}
        for stream, stats in zip(self.streams, self.stats):
            next_seq, next_ts = stream.end()
            with self.lock:
                entry = {"ssrc": stream.ssrc, "packets_sent": stats["packets_sent"],
                         "datagrams": stats["datagrams"], "last_seq": stats["last_seq"],
                         "next_seq": next_seq, "next_ts": next_ts,
                         "impaired": dict(stats["impaired"])}
            if detail:
                entry["frame_list"] = frame_list(stream)
            result["streams"].append(entry)
        return result


class FeedStream:
    """One looping stream of a world feed."""

    def __init__(self, mic, kind, ssrc, media, due, ts, seq):
        self.mic, self.kind, self.ssrc, self.media = mic, kind, ssrc, media
        self.frame = 0
        self.due = due
        self.start_ts, self.offset_ms = ts, 0.0
        self.seq = seq
        self.pt = streams.VIDEO_PT if media.kind == "video" else streams.AUDIO_PT
        self.framing = None if media.kind == "video" else ("adts" if media.adts else "raw")
        self.on = True

    def next_key(self):
        """Moves to the next key frame (video), so the decoder can start there."""
        frames = self.media.frames
        for step in range(len(frames)):
            if frames[(self.frame + step) % len(frames)].key:
                self.frame = (self.frame + step) % len(frames)
                return


class WorldFeed:
    """The streams of a room's speakers to one client (see "World feeds" above)."""

    SILENCE_LIMIT = 40.0

    def __init__(self, peer, server, destination, user, room):
        self.peer, self.server, self.destination = peer, server, destination
        self.key = (server, destination)
        self.user, self.room = user, room
        self.streams = {}
        self.off = set()
        self.changed = threading.Event()
        self.cancel = threading.Event()
        self.last_seen = time.monotonic()
        self.lock = threading.Lock()
        self.thread = None
        self.rng = random.Random(f"{room}:{user}")
        self.clock_base = self.rng.randrange(1, 1 << 24)
        self.started = time.monotonic()

    def switch(self, mic, kind, on):
        with self.lock:
            if on:
                self.off.discard((mic, kind))
            else:
                self.off.add((mic, kind))
        self.changed.set()

    def rebuild(self):
        world = self.peer.world
        if world is None or world.media_room(self.user) != self.room:
            return False
        wanted = {ssrc: (mic, kind, spec) for mic, kind, ssrc, spec in world.streams(self.room)}
        for ssrc in [s for s in self.streams if s not in wanted]:
            del self.streams[ssrc]
        now = time.monotonic()
        for ssrc, (mic, kind, spec) in wanted.items():
            stream = self.streams.get(ssrc)
            try:
                media = self.peer._resolve(spec)
            except CommandError as error:
                log(self.peer.name, f"world feed to {self.destination}: {error}")
                continue
            if stream is None or stream.media is not media:
                ts = (self.clock_base + int((now - self.started) * 1000)) & 0xFFFFFFFF
                stream = FeedStream(mic, kind, ssrc, media, time.monotonic(), ts, self.rng.randrange(10000))
                self.streams[ssrc] = stream
                with self.peer.ring_lock:
                    if ssrc not in self.peer.rings:
                        self.peer.rings[ssrc] = SentRing(2048)
            with self.lock:
                on = (mic, kind) not in self.off
            if on and not stream.on and kind == 2:
                stream.next_key()
            stream.on = on
        return True

    def run(self):
        try:
            self.changed.set()
            while not self.cancel.is_set() and not self.peer.stopping.is_set():
                if self.changed.is_set():
                    self.changed.clear()
                    if not self.rebuild():
                        break
                now = time.monotonic()
                if now - self.last_seen > self.SILENCE_LIMIT:
                    break
                if not self.streams:
                    self.changed.wait(0.2)
                    continue
                stream = min(self.streams.values(), key=lambda s: s.due)
                if stream.due > now:
                    self.changed.wait(min(stream.due - now, 0.2))
                    continue
                self.send(stream)
        finally:
            self.peer._feed_ended(self)

    def send(self, stream):
        frame = stream.media.frames[stream.frame]
        if stream.on:
            payload = streams.framed(frame, stream.framing)
            ts = (stream.start_ts + int(round(stream.offset_ms))) & 0xFFFFFFFF
            packets = streams.frame_packets(payload, stream.pt, stream.seq, ts, stream.ssrc, frame.key)
            with self.peer.ring_lock:
                ring = self.peer.rings.get(stream.ssrc)
                for offset, data in enumerate(packets):
                    if ring is not None:
                        ring.put((stream.seq + offset) & 0xFFFF, data)
            for data in packets:
                try:
                    self.peer.sendto(self.server, data, self.destination)
                except OSError:
                    self.cancel.set()
                    return
            stream.seq = (stream.seq + len(packets)) & 0xFFFF
        stream.frame = (stream.frame + 1) % len(stream.media.frames)
        stream.offset_ms += frame.duration
        stream.due += frame.duration / 1000.0


def frame_list(stream):
    frames = []
    seq = stream.start_seq
    for number, _, ts, payload, key in stream.frames():
        count = len(streams.chunks(payload, stream.max_payload))
        frames.append(streams.frame_record(number, ts, seq, count, payload, key))
        seq = (seq + count) & 0xFFFF
    return frames


def _parse_address(text):
    host, _, port = str(text).rpartition(":")
    if not host or not port.isdigit() or not 0 < int(port) < 65536:
        raise CommandError(f"address must be host:port, not {text!r}")
    return host, int(port)


def _hex(args, key, default=""):
    try:
        return bytes.fromhex(args.get(key, default))
    except (TypeError, ValueError) as error:
        raise CommandError(f"{key} must be hex: {error}") from None


def _number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _int(args, key, default, low, high):
    value = args.get(key, default)
    if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
        raise CommandError(f"{key} must be an integer from {low} to {high}, not {value!r}")
    return value


class MediaPeer(UdpPeer):
    name = "media"
    watch_unreachable = True

    def __init__(self, host="127.0.0.1", ports=None, servers=2):
        super().__init__(host, ports=ports, hosts=[host] * servers)
        self.session_lock = threading.RLock()
        self.servers = [Server(i) for i in range(servers)]
        self.rings = {}
        self.ring_lock = threading.Lock()
        self.jobs = {}
        self.job_numbers = itertools.count(1)
        self.media = {}
        self.media_lock = threading.Lock()
        self.feeds = {}         # (server, client address) -> WorldFeed

    # life cycle -------------------------------------------------------------
    def stop(self):
        self._stop_jobs()
        self._stop_feeds(lambda feed: True)
        super().stop()

    def reset(self):
        self._stop_jobs()       # a stopping job's last record lands before the log is cleared
        self._stop_feeds(lambda feed: True)
        super().reset()

    # world feeds ---------------------------------------------------------------
    def world_server(self, index):
        """(IPv4 address as a number, port) of media server `index`, None before start."""
        if index >= len(self.sockets):
            return None
        host, port = self.sockets[index].getsockname()[:2]
        octets = [int(part) for part in host.split(".")]
        return (octets[0] << 24) | (octets[1] << 16) | (octets[2] << 8) | octets[3], port

    def prepare_world_media(self, *specs):
        for spec in specs:
            try:
                self._resolve(spec)
            except CommandError as error:
                log(self.name, f"world media: {error}")

    def _start_world_feed(self, index, source, user):
        if self.world is None:
            return
        room = self.world.media_room(user)
        if room is None:
            return
        self._stop_feeds(lambda feed: feed.key == (index, source))
        feed = WorldFeed(self, index, source, user, room)
        with self.session_lock:
            self.feeds[feed.key] = feed
        feed.thread = self.spawn(feed.run, name=f"media-feed{room}")
        self.record("world_feed", server=index, to=f"{source[0]}:{source[1]}", user=user, room=room)

    def refresh_world_feeds(self, room_id):
        """The streams of that room (None: of every room) follow the world again."""
        with self.session_lock:
            feeds = [f for f in self.feeds.values() if room_id is None or f.room == room_id]
        for feed in feeds:
            feed.changed.set()

    def stop_world_feeds(self, user):
        self._stop_feeds(lambda feed: feed.user == user)

    def _stop_feeds(self, which):
        with self.session_lock:
            chosen = [feed for feed in self.feeds.values() if which(feed)]
            for feed in chosen:
                if self.feeds.get(feed.key) is feed:
                    del self.feeds[feed.key]
        for feed in chosen:
            feed.cancel.set()
            feed.changed.set()
        for feed in chosen:
            if feed.thread is not None and feed.thread is not threading.current_thread():
                feed.thread.join(5)

    def _feed_ended(self, feed):
        with self.session_lock:
            if self.feeds.get(feed.key) is feed:
                del self.feeds[feed.key]

    def unreachable(self, index, address):
        """The client at `address` is gone (the engine closes its socket without a logout):
        the streams to it end, or they would reach whatever socket takes that port next."""
        with self.session_lock:
            jobs = [j for j in self.jobs.values() if j.destination == address and not j.cancel.is_set()
                    and not j.finished.is_set()]
            feeds = [f for f in self.feeds.values() if f.destination == address and not f.cancel.is_set()]
        for job in jobs:
            job.cancel.set()
        for feed in feeds:
            feed.cancel.set()
            feed.changed.set()
        if jobs or feeds:
            self.record("unreachable", server=index, to=f"{address[0]}:{address[1]}",
                        jobs=[job.number for job in jobs], feeds=len(feeds))

    def on_reset(self):
        with self.session_lock:
            self.servers = [Server(i) for i in range(len(self.servers))]
            self.jobs = {}
        with self.ring_lock:
            self.rings = {}

    # receiving -----------------------------------------------------------------
    def handle(self, index, sock, data, source):
        feed = self.feeds.get((index, source))
        if feed is not None:
            feed.last_seen = time.monotonic()
        where = {"server": index, "source": f"{source[0]}:{source[1]}"}
        if len(data) < wire.RTP_MIN:
            self.record("malformed", reason=f"{len(data)} bytes", hex=data.hex(), **where)
            return
        if wire.is_rtcp(data):
            self._on_rtcp(index, data, source, where)
            return
        try:
            header, payload = wire.parse_rtp(data)
        except wire.WireError as error:
            self.record("malformed", reason=str(error), hex=data.hex(), **where)
            return
        wants_echo = header.extension and header.marker
        if header.pt == wire.PT_RESEND:
            self._on_resend(index, header, payload, source, dict(where, hex=data.hex()))
            return
        where.update(header.as_dict())
        where["hex"] = data.hex()
        if header.pt >= wire.PT_INTERNAL:
            if header.extension and header.ext_kind == wire.EXT_ACK:
                self.record("echo", **where)
                return
            self.record("internal", **where)
            if wants_echo:
                self._echo(index, header.seq, source)
        elif header.pt == wire.PT_SESSION:
            self._on_session(index, header, payload, source, where, wants_echo)
        else:
            self.record("rtp", **where)

    def _echo(self, index, seq, source):
        if self.servers[index].settings["echo"]:
            self.sendto(index, wire.build_echo(seq), source)

    def _on_session(self, index, header, payload, source, where, wants_echo):
        server = self.servers[index]
        first = server.first_time(source, header.seq, payload)
        if wants_echo:
            self._echo(index, header.seq, source)
        try:
            name, fields = wire.parse_session(payload)
        except wire.WireError as error:
            kind_type = payload[0] | payload[1] << 8 if len(payload) >= 2 else None
            self.record("control", type=kind_type, error=str(error), **where)
            return
        fields["reliable"] = wants_echo
        fields["repeat"] = not first
        answer = None
        with self.session_lock:
            settings = dict(server.settings)
            server.client = source
            if name == "login":
                answer = self._login_answer(server, settings, fields)
            elif name == "keepalive":
                fields["answered"] = settings["keepalive"] == "answer"
                if fields["answered"]:
                    answer = wire.keepalive_answer(fields["user"], fields["value"], fields["token"],
                                                   stated=settings["answer_size"] == "stated")
            elif name == "switch":
                fields["answered"] = first and settings["switch"] == "answer"
                if fields["answered"]:
                    answer = wire.switch_answer(fields["user"], fields["mic"], fields["channel"],
                                                fields["stream_kind"], fields["on"],
                                                fields["request"])
            elif name == "logout":
                server.logged_in = False
            if answer is not None:
                seq = self._next_control_seq(server)
        self.record(name, **fields, **where)
        if answer is not None:
            self.sendto(index, wire.build_rtp(wire.PT_SESSION, seq, payload=answer), source)
        if name == "login" and fields.get("reply") == 1:
            self._start_world_feed(index, source, fields["user"])
        elif name == "logout":
            self._stop_feeds(lambda feed: feed.key == (index, source))
        elif name == "switch" and first:
            feed = self.feeds.get((index, source))
            if feed is not None:
                feed.switch(fields["mic"], fields["stream_kind"], bool(fields["on"]))

    def _login_answer(self, server, settings, fields):
        """Decides the reply to a login and notes the session; returns the payload or None."""
        server.user, server.token, server.form = fields["user"], fields["token"], fields["form"]
        if settings["login"] == "silent":
            fields["reply"] = None
            return None
        result = 1 if settings["login"] == "accept" else settings["fail_result"]
        fields["reply"] = result
        server.logged_in = result == 1
        token = fields["token"] if settings["reply_token"] is None else settings["reply_token"]
        if fields["form"] == "short":
            return wire.login_reply_short(settings["reply_type"] or REPLY_SHORT, fields["user"],
                                          result, token)
        return wire.login_reply_long(settings["reply_type"] or REPLY_LONG, fields["user"],
                                     fields["version"], token, fields["device"], result)

    def _next_control_seq(self, server):
        seq = server.control_seq
        server.control_seq = (seq + 1) & 0xFFFF
        return seq

    def _on_resend(self, index, header, payload, source, where):
        where["header_ssrc"] = header.ssrc
        try:
            ssrc, seq = wire.parse_resend_request(payload)
        except wire.WireError as error:
            self.record("malformed", reason=str(error), **where)
            return
        data = None
        if self.servers[index].settings["resend"]:
            with self.ring_lock:
                ring = self.rings.get(ssrc)
                data = ring.get(seq) if ring is not None else None
        self.record("resend_request", ssrc=ssrc, rtp_seq=seq, answered=data is not None, **where)
        if data is not None:
            self.sendto(index, data, source)

    def _on_rtcp(self, index, data, source, where):
        packets, error = wire.parse_rtcp(data)
        if wire.is_probe(data) and packets and "ntp_middle" in packets[0]:
            probe = packets[0]
            answered = self.servers[index].settings["probe"] == "answer"
            self.record("probe", ntp_seconds=probe["ntp_seconds"],
                        ntp_fraction=probe["ntp_fraction"], ntp_middle=probe["ntp_middle"],
                        answered=answered, hex=data.hex(), **where)
            if answered:
                self.sendto(index, wire.receiver_report(0, [{"ssrc": 0, "lsr": probe["ntp_middle"]}]),
                            source)
            return
        self.record("rtcp", packets=packets, error=error, hex=data.hex(), **where)

    # sending helpers -------------------------------------------------------
    def _server(self, args):
        index = _int(args, "server", 0, 0, len(self.servers) - 1)
        return index, self.servers[index]

    def _destination(self, args, server):
        if args.get("to") is not None:
            return _parse_address(args["to"])
        with self.session_lock:
            if server.client is not None:
                return server.client
            for other in self.servers:
                if other.client is not None:
                    return other.client
        raise CommandError("no client has spoken to the media server yet: give \"to\"")

    def _user(self, args, server):
        if "user" in args:
            return int(args["user"])
        with self.session_lock:
            if server.user is None:
                raise CommandError("no client logged in to this server: give \"user\"")
            return server.user

    def _send_rtp(self, args, pt, payload, ssrc=0, reliable=False):
        index, server = self._server(args)
        destination = self._destination(args, server)
        with self.session_lock:
            seq = args.get("seq")
            seq = self._next_control_seq(server) if seq is None else int(seq) & 0xFFFF
        data = wire.build_rtp(pt, seq, 0, ssrc, payload, marker=reliable,
                              ext_kind=wire.EXT_ACK_ME if reliable else None)
        self.sendto(index, data, destination)
        return {"server": index, "to": f"{destination[0]}:{destination[1]}", "seq": seq,
                "hex": data.hex()}

    # session commands -----------------------------------------------------
    def cmd_session(self, args):
        unknown = set(args) - set(SERVER_DEFAULTS) - {"server"}
        if unknown:
            raise CommandError(f"unknown session settings: {', '.join(sorted(unknown))}")
        for key, choices in _CHOICES.items():
            if key in args and args[key] not in choices:
                raise CommandError(f"{key} must be one of {', '.join(choices)}")
        if args.get("reply_type") not in (None, REPLY_SHORT, REPLY_LONG):
            raise CommandError("reply_type must be 21 or 102")
        for key in ("echo", "resend"):
            if key in args and not isinstance(args[key], bool):
                raise CommandError(f"{key} must be true or false")
        if "fail_result" in args:
            _int(args, "fail_result", None, 0, 0xFFFF)
        if args.get("reply_token") is not None:
            _int(args, "reply_token", None, 0, 0xFFFFFFFF)
        with self.session_lock:
            targets = [self._server(args)[1]] if "server" in args else self.servers
            for server in targets:
                server.settings.update({k: v for k, v in args.items() if k != "server"})
            return {"servers": [dict(s.settings) for s in self.servers]}

    def cmd_state(self, args):
        addresses = self.addresses()
        with self.session_lock:
            return {"servers": [s.describe(addresses[s.index]) for s in self.servers]}

    def cmd_login_state(self, args):
        _, server = self._server(args)
        payload = wire.login_state(self._user(args, server), _int(args, "result", 1, 0, 0xFFFF))
        return self._send_rtp(args, wire.PT_SESSION, payload)

    def cmd_token_push(self, args):
        _, server = self._server(args)
        payload = wire.token_push(self._user(args, server), _int(args, "result", 1, 0, 0xFFFF),
                                  _int(args, "token", None, 0, 0xFFFFFFFF),
                                  stated=server.settings["answer_size"] == "stated")
        return self._send_rtp(args, wire.PT_SESSION, payload)

    def cmd_mic_list(self, args):
        return self._send_rtp(args, wire.PT_MIC_LIST, _hex(args, "payload"),
                              reliable=bool(args.get("reliable")))

    def cmd_close_stream(self, args):
        return self._send_rtp(args, wire.PT_STREAM_CLOSE, b"",
                              ssrc=_int(args, "ssrc", None, 0, 0xFFFFFFFF))

    def cmd_send_control(self, args):
        return self._send_rtp(args, _int(args, "pt", wire.PT_SESSION, 0, 127), _hex(args, "payload"),
                              ssrc=_int(args, "ssrc", 0, 0, 0xFFFFFFFF),
                              reliable=bool(args.get("reliable")))

    def cmd_send_raw(self, args):
        index, server = self._server(args)
        destination = self._destination(args, server)
        self.sendto(index, _hex(args, "hex"), destination)
        return {"server": index, "to": f"{destination[0]}:{destination[1]}"}

    def cmd_receiver_report(self, args):
        index, server = self._server(args)
        destination = self._destination(args, server)
        allowed = {"ssrc", "fraction", "lost", "highest", "jitter", "lsr", "dlsr"}
        blocks = args.get("blocks", [])
        if not isinstance(blocks, list) or any(not isinstance(b, dict) or set(b) - allowed
                                               or "ssrc" not in b for b in blocks):
            raise CommandError(f"blocks must be objects with ssrc and any of {sorted(allowed)}")
        try:
            data = wire.receiver_report(_int(args, "reporter", 0, 0, 0xFFFFFFFF), blocks)
        except (wire.WireError, TypeError, ValueError) as error:
            raise CommandError(str(error)) from None
        self.sendto(index, data, destination)
        return {"server": index, "to": f"{destination[0]}:{destination[1]}", "hex": data.hex()}

    # media ---------------------------------------------------------------------
    def _resolve(self, ref):
        """A Media for a name (registered or preset) or a generation spec."""
        if isinstance(ref, dict):
            key = "spec:" + json.dumps(ref, sort_keys=True)
            spec = ref
            name = ref.get("name") or key
        elif isinstance(ref, str):
            with self.media_lock:
                if ref in self.media:
                    return self.media[ref]
            if ref not in streams.PRESETS:
                raise CommandError(f"no medium {ref!r}: presets are {', '.join(streams.PRESETS)}")
            key, spec, name = ref, streams.PRESETS[ref], ref
        else:
            raise CommandError(f"a medium is a name or a spec, not {ref!r}")
        with self.media_lock:
            if key in self.media:
                return self.media[key]
        try:
            media = streams.generated_media(name, spec)
        except (streams.MediaError, KeyError, OSError) as error:
            raise CommandError(f"medium {name}: {error}") from None
        with self.media_lock:
            self.media.setdefault(key, media)
            return self.media[key]

    def cmd_media(self, args):
        name = args.get("name")
        if not isinstance(name, str) or not name:
            raise CommandError("media needs a name")
        try:
            if "path" in args:
                form = args.get("format", "adts")
                if form == "adts":
                    media = streams.audio_media_adts(name, args["path"],
                                                     _int(args, "frame_samples", 1024, 1, 8192))
                elif form == "frames":
                    media = streams.audio_media_frames(name, args["path"],
                                                       _int(args, "rate", None, 8000, 96000),
                                                       _int(args, "frame_samples", 1024, 1, 8192))
                else:
                    raise CommandError("format must be adts or frames")
                with self.media_lock:
                    self.media[name] = media
            elif "kind" in args:
                spec = {k: v for k, v in args.items() if k != "name"}
                media = streams.generated_media(name, spec)
                with self.media_lock:
                    self.media[name] = media
            else:
                media = self._resolve(name)
        except (streams.MediaError, KeyError, OSError) as error:
            raise CommandError(f"medium {name}: {error}") from None
        return media.info

    # streaming -----------------------------------------------------------------
    def _build_stream(self, index, spec, args, seed, start_ts):
        if not isinstance(spec, dict):
            raise CommandError("each stream is an object")
        ssrc = _int(spec, "ssrc", None, 1, 0xFFFFFFFF)
        refs = spec.get("media")
        refs = refs if isinstance(refs, list) else [refs]
        medias = [self._resolve(ref) for ref in refs]
        kind = medias[0].kind
        if any(m.kind != kind for m in medias):
            raise CommandError(f"stream {ssrc}: media of one stream must be of one kind")
        timeline_ms = sum(f.duration for m in medias for f in m.frames)
        frame_ms = timeline_ms / sum(len(m.frames) for m in medias)
        if "frames" in spec or "frames" in args:
            frames = _int(spec, "frames", args.get("frames"), 0, 10_000_000)
        elif "seconds" in spec or "seconds" in args:
            seconds = spec.get("seconds", args.get("seconds"))
            if not _number(seconds) or seconds < 0:
                raise CommandError("seconds must be a number of seconds")
            frames = int(math.ceil(seconds * 1000.0 / frame_ms - 1e-9))
        else:
            frames = sum(len(m.frames) for m in medias)
        pt = _int(spec, "pt", streams.VIDEO_PT if kind == "video" else streams.AUDIO_PT, 0,
                  wire.PT_MEDIA_LAST)
        framing = None
        if kind == "audio":
            all_adts = all(m.adts for m in medias)
            framing = spec.get("framing", args.get("framing", "adts" if all_adts else "raw"))
            if framing not in ("adts", "raw", "lg"):
                raise CommandError("framing must be adts, raw or lg")
            if framing == "adts" and not all_adts:
                raise CommandError(f"stream {ssrc}: adts framing needs ADTS media")
        rng = random.Random(f"{seed}:start:{ssrc}")
        start_seq = _int(spec, "start_seq", args.get("start_seq", rng.randrange(10000)), 0, 0xFFFF)
        start_ts = _int(spec, "start_ts", start_ts, 0, 0xFFFFFFFF)
        first_frame = _int(spec, "first_frame", 0, 0, 10_000_000)
        max_payload = _int(args, "max_payload", wire.MEDIA_PAYLOAD_MAX, 1, 1400)
        return streams.Stream(index, ssrc, medias, frames, pt, framing, start_seq, start_ts,
                              first_frame, max_payload)

    def cmd_stream(self, args):
        specs = args.get("streams")
        if not isinstance(specs, list) or not specs:
            raise CommandError("stream needs a non-empty list of streams")
        pace = args.get("pace", "wall")
        if pace not in ("wall", "burst"):
            raise CommandError("pace must be wall or burst")
        wall = pace == "wall"
        seed = args.get("seed", 0)
        start_ts = _int(args, "start_ts", random.Random(f"{seed}:ts").randrange(1, 1 << 24),
                        0, 0xFFFFFFFF)
        built = [self._build_stream(i, spec, args, seed, start_ts) for i, spec in enumerate(specs)]
        if len({s.ssrc for s in built}) != len(built):
            raise CommandError("the streams of a job need distinct ssrc values")
        try:
            rules = [streams.Rule(n, rule, seed) for n, rule in enumerate(args.get("impair", []))]
        except (TypeError, ValueError, AttributeError) as error:
            raise CommandError(f"bad impairment: {error}") from None
        except streams.MediaError as error:
            raise CommandError(str(error)) from None
        pauses = args.get("pauses", [])
        if not isinstance(pauses, list) or any(
                not isinstance(p, dict) or not {"at_ms", "ms"} <= set(p)
                or not all(_number(p[k]) and p[k] >= 0 for k in ("at_ms", "ms")) for p in pauses):
            raise CommandError("pauses are objects with at_ms and ms, numbers from 0")
        gap = args.get("packet_gap_ms", 0.5 if wall else 0.0)
        stagger = args.get("stagger_ms", 2.0 if wall else 0.0)
        if not (_number(gap) and _number(stagger) and gap >= 0 and stagger >= 0):
            raise CommandError("packet_gap_ms and stagger_ms are numbers from 0")
        ring_size = _int(args, "ring", 2048, 1, 65536)
        index, server = self._server(args)
        destination = self._destination(args, server)
        with self.ring_lock:
            for stream in built:
                ring = self.rings.get(stream.ssrc)
                if ring is None or ring.size != ring_size:
                    self.rings[stream.ssrc] = SentRing(ring_size)
        job = Job(next(self.job_numbers), built, rules, wall, pauses, gap, stagger, index,
                  destination)
        with self.session_lock:
            self.jobs[job.number] = job
        job.thread = self.spawn(self._run_job, job, name=f"media-job{job.number}")
        result = {"job": job.number, "to": f"{destination[0]}:{destination[1]}", "streams": []}
        for stream in built:
            next_seq, next_ts = stream.end()
            result["streams"].append({
                "ssrc": stream.ssrc, "kind": stream.kind,
                "media": [m.name for m in stream.medias], "start_seq": stream.start_seq,
                "start_ts": stream.start_ts, "frames": stream.frame_count,
                "packets": stream.packet_count(), "next_seq": next_seq, "next_ts": next_ts})
        if args.get("wait"):
            job.finished.wait(float(args.get("timeout", 60)))
            result["status"] = job.summary()
        return result

    def _run_job(self, job):
        start = time.monotonic()
        shift = 0.0
        pauses = list(job.pauses)
        try:
            for item in job.items():
                if job.cancel.is_set() or self.stopping.is_set():
                    break
                while pauses and item.due >= pauses[0]["at_ms"]:
                    pause = pauses.pop(0)
                    shift += pause["ms"]
                    self.record("impaired", job=job.number, type="pause", at_ms=pause["at_ms"],
                                ms=pause["ms"])
                target = start + ((item.due if job.wall else 0.0) + shift) / 1000.0
                delay = target - time.monotonic()
                if delay > 0.0005 and job.cancel.wait(delay):
                    break
                self._send_item(job, item)
        finally:
            job.state = "stopped" if job.cancel.is_set() or self.stopping.is_set() else "done"
            if not self.stopping.is_set():
                summary = job.summary()
                self.record("stream_done", job=job.number, state=job.state,
                            streams=[{k: s[k] for k in ("ssrc", "packets_sent", "datagrams",
                                                         "last_seq")}
                                     for s in summary["streams"]])
            job.finished.set()

    def _send_item(self, job, item):
        stream = job.streams[item.stream]
        stats = job.stats[item.stream]
        if item.packet is not None:
            with self.ring_lock:
                ring = self.rings.get(stream.ssrc)
                if ring is not None:
                    ring.put(item.packet.seq, item.packet.data)
        sent = 0
        for data in item.sends:
            try:
                self.sendto(job.server, data, job.destination)
                sent += 1
            except OSError as error:
                log(self.name, f"send to {job.destination} failed: {error}")
        with job.lock:
            if item.packet is not None:
                stats["packets_sent"] += 1
                stats["last_seq"] = item.packet.seq
            stats["datagrams"] += sent
            for note in item.notes:
                stats["impaired"][note["type"]] += 1
        for note in item.notes:
            self.record("impaired", job=job.number, **note)

    def _jobs(self, args):
        with self.session_lock:
            if args.get("job") is None:
                return list(self.jobs.values())
            job = self.jobs.get(args["job"])
        if job is None:
            raise CommandError(f"no job {args['job']!r}")
        return [job]

    def cmd_streams(self, args):
        detail = bool(args.get("detail"))
        return {"jobs": [job.summary(detail) for job in self._jobs(args)]}

    def cmd_wait(self, args):
        deadline = time.monotonic() + float(args.get("timeout", 60))
        for job in self._jobs(args):
            job.finished.wait(max(0.0, deadline - time.monotonic()))
        return self.cmd_streams({"job": args.get("job")})

    def cmd_stop(self, args):
        jobs = self._jobs(args)
        self._stop(jobs)
        return {"jobs": [job.summary() for job in jobs]}

    def _stop_jobs(self):
        with self.session_lock:
            jobs = list(self.jobs.values())
        self._stop(jobs)

    @staticmethod
    def _stop(jobs):
        for job in jobs:
            job.cancel.set()
        for job in jobs:
            if job.thread is not None and job.thread is not threading.current_thread():
                job.thread.join(5)
