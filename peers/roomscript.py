"""The scripted live room the chat-room server plays: users, microphones, chat, gifts."""

AAC, H264, X264 = 4, 5, 7
ANCHOR, GUEST, FAN, NEWCOMER = 10001, 10002, 10003, 10004
# The service's identity-verification links: its client host with the path "/identify/".
VERIFY_LINK_PREFIX = "http://client.lumora.example/identify/"
# The chat kind of a whisper, a line one user addresses to another (0 is a public line; 1
# is the kind of a gift that involves the addressed user, never of a line of text).
WHISPER_KIND = 2


def audio(channel_id):
    return {"codec": AAC, "sample_rate": 44100, "kbps": 64, "channels": 2, "bits": 16,
            "channel_id": channel_id}


def video(channel_id):
    return {"codec": H264, "fps": 15, "width": 320, "height": 240, "bit_count": 24,
            "channel_id": channel_id}


def room_script(own_id, room_id, own_name=""):
    """Steps {type, fields, encrypt} for a room entered by own_id; chat lines and the gift
    notice go enciphered (5509) when a key was agreed."""
    chat = {"room_id": room_id, "mood": "", "control": ""}
    return [
        {"type": 5591, "fields": {"last": 1, "kinds": [], "users": [
            {"user_id": own_id, "nickname": own_name, "photo": 1, "user_state": 0, "power": 0},
            {"user_id": ANCHOR, "nickname": "Anchor Lin", "photo": 7, "user_state": 0x08,
             "voice_state": 1, "power": 5},
            {"user_id": GUEST, "nickname": "小明", "photo": 3, "user_state": 0, "power": 1},
            {"user_id": FAN, "nickname": "Fan Three", "photo": 4, "user_state": 0, "power": 1}]}},
        {"type": 5590, "fields": {"last": 1, "records": [
            {"user_id": ANCHOR, "peer_level": 5, "vip_level": 2, "seller": 0, "applaud": 120,
             "professions": [{"type": 1, "level": 3, "growth": 4500}]},
            {"user_id": GUEST, "peer_level": 1, "vip_level": 0},
            {"user_id": FAN, "vip_level": 1, "seller": 1}]}},
        {"type": 5413, "fields": {"mics": [
            {"kind": 0, "index": 0, "has_video": 1, "audio_codec": AAC, "sample_rate": 44100,
             "kbps": 64, "channels": 2, "bits": 16, "video_codec": H264, "fps": 15,
             "video_value": 0, "video_byte": 0, "state": 1, "time_length": 0,
             "manager_id": ANCHOR, "speak_time": 0},
            {"kind": 0, "index": 1, "has_video": 0, "audio_codec": AAC, "sample_rate": 22050,
             "kbps": 32, "channels": 1, "bits": 16, "state": 0, "time_length": 10,
             "manager_id": 0, "speak_time": 0},
            {"kind": 2, "index": 2}]}},
        {"type": 5415, "fields": {"speakers": [
            {"destination_id": 0, "mic_index": 0, "speaker_id": ANCHOR, "has_audio": 1,
             "audio": audio(1), "has_video": 1, "video": video(2)},
            {"destination_id": 0, "mic_index": 1, "speaker_id": 0}]}},
        {"type": 5348, "fields": {"users": [{"user_id": GUEST}]}},
        {"type": 5519, "fields": {"user_id": NEWCOMER, "nickname": "Newcomer", "photo": 2,
                                  "user_state": 0}},
        {"type": 5383, "encrypt": True, "fields": dict(
            chat, target_id=0, content="Welcome everyone", inner_sender_id=ANCHOR,
            inner_target_id=0, chat_kind=0, last_sender_id=ANCHOR)},
        {"type": 5383, "encrypt": True, "fields": dict(
            chat, target_id=own_id, content="hi there", inner_sender_id=GUEST,
            inner_target_id=own_id, chat_kind=WHISPER_KIND, last_sender_id=GUEST)},
        {"type": 5408, "fields": {"target_id": ANCHOR, "sender_id": GUEST, "flower_index": 1}},
        {"type": 5587, "encrypt": True, "fields": {
            "sender_id": GUEST, "target_id": ANCHOR, "gift_id": 3, "gift_name": "rose",
            "use_count": 10, "count_a": 0, "pack_mark": 0, "pack_begin": 0, "count_b": 0}},
        {"type": 5589, "fields": {
            "sender_id": FAN, "sender_name": "Fan Three", "target_id": ANCHOR,
            "target_name": "Anchor Lin", "gift_id": 8, "gift_name": "car", "use_count": 1,
            "sender_marks": [1, 0, 0, 0, 0], "target_marks": [5, 0, 0, 0, 0]}},
        {"type": 5536, "fields": {"user_id": GUEST, "user_name": "小明", "gift_id": 20,
                                  "use_count": 1, "points": 500}},
        {"type": 5588, "fields": {"user_id": FAN, "user_name": "Fan Three", "gift_id": 21,
                                  "use_count": 2, "points": 1000}},
        {"type": 5530, "fields": {"sender_id": FAN, "sender_name": "Fan Three",
                                  "marks": [1, 2, 0, 0, 0, 0], "content": "Party in the room!",
                                  "inner_sender_id": FAN}},
        {"type": 5529, "fields": {"user_id": own_id, "balance": 9800}},
        {"type": 5382, "fields": {"user_id": NEWCOMER, "leave_type": 0, "reason": ""}},
        {"type": 5360, "fields": {"sender_id": 0, "text":
            "<a href='" + VERIFY_LINK_PREFIX + "?uid=" + str(own_id) + "'>verify your account</a>"}},
        {"type": 5360, "fields": {"sender_id": ANCHOR, "text": "Show starts at eight"}},
    ]


# The three-microphone room: a singer with audio and video on each of microphones 1 to 3;
# their streams are the presets "mic1-red", "mic2-green" and "mic3-blue" (176x144, 10 fps).
SINGERS = {1: (10011, "Red Singer"), 2: (10012, "Green Singer"), 3: (10013, "Blue Singer")}
MIC_OPEN = 0x2 | 0x4  # audio and video open
THREE_MIC_PRESETS = {1: "mic1-red", 2: "mic2-green", 3: "mic3-blue"}


def three_mic_channels(mic):
    """The audio and video channel ids (the streams' SSRCs) of a microphone."""
    return 100 + 2 * mic, 101 + 2 * mic


def small_video(channel_id):
    return {"codec": X264, "fps": 10, "width": 176, "height": 144, "bit_count": 24,
            "channel_id": channel_id}


def three_mic_list(open_mics=(1, 2, 3), count=4):
    """5413's fields: microphones 0 to count - 1, those in open_mics open with video."""
    mics = []
    for index in range(count):
        opened = index in open_mics
        mics.append({"kind": 0, "index": index, "has_video": 1, "audio_codec": AAC,
                     "sample_rate": 44100, "kbps": 64, "channels": 2, "bits": 16,
                     "video_codec": H264, "fps": 10, "video_value": 0, "video_byte": 0,
                     "state": MIC_OPEN if opened else 0, "time_length": 0, "manager_id": 0,
                     "speak_time": 0})
    return {"mics": mics}


def three_mic_speakers(mics=(1, 2, 3)):
    """5415's fields: the singers on the given microphones, nobody on the others."""
    speakers = [{"destination_id": 0, "mic_index": 0, "speaker_id": 0}]
    for mic in (1, 2, 3):
        if mic not in mics:
            speakers.append({"destination_id": 0, "mic_index": mic, "speaker_id": 0})
            continue
        audio_id, video_id = three_mic_channels(mic)
        speakers.append({"destination_id": 0, "mic_index": mic, "speaker_id": SINGERS[mic][0],
                         "has_audio": 1, "audio": audio(audio_id), "has_video": 1,
                         "video": small_video(video_id)})
    return {"speakers": speakers}


def three_mic_script(own_id, room_id, own_name=""):
    """Steps of the three-microphone room: its users, its four microphones and the singers."""
    users = [{"user_id": own_id, "nickname": own_name, "photo": 1, "user_state": 0, "power": 0}]
    for mic in (1, 2, 3):
        users.append({"user_id": SINGERS[mic][0], "nickname": SINGERS[mic][1], "photo": 5 + mic,
                      "user_state": 0x08, "voice_state": 1, "power": 1})
    return [
        {"type": 5591, "fields": {"last": 1, "kinds": [], "users": users}},
        {"type": 5413, "fields": three_mic_list()},
        {"type": 5415, "fields": three_mic_speakers()},
    ]
