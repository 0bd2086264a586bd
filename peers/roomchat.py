"""The room's public chat as the chat-room server plays it: one scripted line of every kind a
room shows in its public list, and the chat lines the client sent, read back from the records.

Kinds (their chat type in the client in brackets):
  chat        (0)  5383, chat kind 0: ANCHOR to everybody, "Welcome everyone"
  arrival     (5)  5383, chat kind 5: ANCHOR (peer level 5 in the room script) arrives
  flower      (6)  5408: GUEST gives ANCHOR flower 1
  broadcast   (7)  5360: ANCHOR, "Show starts at eight"
  fireworks   (9)  5588: FAN sets off 2 of gift 21
  notice      (10) 5370: ANCHOR bans FAN from speaking (operation 12)
  gift_others (8)  5587: GUEST gives ANCHOR 10 of gift 3 (enciphered), a gift between others
"""
from .roomscript import ANCHOR, FAN, GUEST, room_script

KINDS = ("chat", "arrival", "flower", "broadcast", "fireworks", "notice", "gift_others")
CHAT_LINE = 5383


def chat_line(room_id, sender, target, content, kind):
    return {"type": CHAT_LINE, "encrypt": True, "fields": {
        "room_id": room_id, "target_id": target if kind != 0 else 0, "mood": "", "control": "",
        "content": content, "inner_sender_id": sender, "inner_target_id": target,
        "chat_kind": kind, "last_sender_id": sender}}


def line(kind, room_id, number=0):
    """The step of one public line of that kind; number tells repeated chat lines apart."""
    if kind == "chat":
        text = "Welcome everyone" if number == 0 else f"Line {number}"
        return chat_line(room_id, ANCHOR, 0, text, 0)
    if kind == "arrival":
        return chat_line(room_id, ANCHOR, 0, "", 5)
    if kind == "flower":
        return {"type": 5408, "fields": {"room_id": room_id, "target_id": ANCHOR, "sender_id": GUEST,
                                         "flower_index": 1}}
    if kind == "broadcast":
        return {"type": 5360, "fields": {"sender_id": ANCHOR, "text": "Show starts at eight"}}
    if kind == "fireworks":
        return {"type": 5588, "fields": {"user_id": FAN, "user_name": "Fan Three", "gift_id": 21,
                                         "use_count": 2, "points": 0}}
    if kind == "notice":
        return {"type": 5370, "fields": {"operator_id": ANCHOR, "user_id": FAN, "operation": 12,
                                         "description": ""}}
    if kind == "gift_others":
        return {"type": 5587, "encrypt": True, "fields": {
            "sender_id": GUEST, "target_id": ANCHOR, "gift_id": 3, "gift_name": "rose",
            "use_count": 10, "count_a": 0, "pack_mark": 0, "pack_begin": 1, "count_b": 10}}
    raise ValueError(f"no public line of kind {kind!r}; kinds are {', '.join(KINDS)}")


def public_lines(own_id, room_id, own_name="", kinds=KINDS, repeat=1, with_users=True):
    """Steps: the scripted room's users and their levels (with_users), then for each repeat
    one line of every kind asked for, in order."""
    if not isinstance(repeat, int) or isinstance(repeat, bool) or not 1 <= repeat <= 1000:
        raise ValueError("repeat must be a whole number from 1 to 1000")
    steps = room_script(own_id, room_id, own_name)[:2] if with_users else []
    for number in range(repeat):
        steps.extend(line(kind, room_id, number) for kind in kinds)
    return steps


def chat_requests(records):
    """The chat lines the client sent, in arrival order: {conn, target, kind, text}."""
    requests = []
    for record in records:
        if record.get("kind") != "message" or record.get("type") != CHAT_LINE or record.get("short"):
            continue
        fields = record.get("fields", {})
        requests.append({"conn": record.get("conn"), "target": fields.get("inner_target_id", 0),
                         "kind": fields.get("chat_kind", 0), "text": fields.get("content", "")})
    return requests
