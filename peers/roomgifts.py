"""Gifts at the chat-room server: the answers to gift requests, balance changes, awards and
gifts between other users of the room.

Gift requests (5523, 5586) and flowers (5408) are recorded with every other message. A gift
request is answered with 5524 carrying the next scripted result and the request's user,
target, gift and count; when a balance is scripted a 5529 balance change for the sender
follows the accepted gift (result 1). Without a scripted result the sender's account pays:
the gift's price (the standing gift catalogue, rounded to whole Zu) times the count is
taken from the account's balance (result 1, then 5529 with the new balance; in a room on
air the gift is also told to everybody in the room, 5587), or the balance does not cover
it (result 15, nothing taken).

Commands (POST /chatroom/<name>):
  gift_results  {"results": [1, 15, 7], "balance": 9000 or null}: results answer the next
                gift requests in turn (then 1 again); the balance follows accepted gifts.
  balance       {"balance": n, "conn"?}: a 5529 balance change for the connection's user.
  award_prop    {"entries": [[multiple, times], ..], "gift_id"?, "conn"?}: 5537 to the user.
  award_big     {"user_name", "gift_id", "times", "points", "conn"?}: 5535.
  others_gift   {"sender_id", "sender_name", "target_id", "target_name", "gift_id",
                 "gift_name", "use_count", "conn"?}: 5589, a gift between two other users.
"""
from .base import CommandError
from .webroutes.gifts import CATALOGUE

GIFT_REQUESTS = (5523, 5586)
LOW_BALANCE = 15
PRICES = {gift["gift_id"]: gift["gift_price"] for category in CATALOGUE for gift in category["gift_item"]}


def gift_cost(gift_id, count):
    """What a gift costs in whole Zu (unknown gifts cost 1 each)."""
    return int(round(PRICES.get(gift_id, 1) * max(0, count)))


def _int(args, name, default=None):
    value = args.get(name, default)
    if isinstance(value, bool) or not isinstance(value, int):
        raise CommandError(f"chatroom: {name} must be a whole number")
    return value


class GiftDesk:
    """Mixed into the chat-room server: its gift answers and gift commands."""

    def gift_defaults(self):
        self.gift_script = {"results": [], "balance": None}

    def on_gift_request(self, session, fields):
        with self.lock:
            if not hasattr(self, "gift_script"):
                self.gift_defaults()
            results = self.gift_script["results"]
            scripted = bool(results)
            result = results.pop(0) if results else 1
            balance = self.gift_script["balance"]
        gift_id, count = fields.get("gift_id", 0), fields.get("count", 0)
        if not scripted:
            paid, left = self.book.debit(session.user_id, gift_cost(gift_id, count), f"gift {gift_id}")
            result = 1 if paid else LOW_BALANCE
            if paid and balance is None:
                balance = left
        self.answer(session, 5524, {
            "result": result, "user_id": fields.get("user_id", 0), "target_id": fields.get("target_id", 0),
            "gift_id": gift_id, "gift_name": fields.get("gift_name", ""),
            "count": count, "reserved1": 0})
        if result == 1 and balance is not None:
            self.answer(session, 5529, {"user_id": session.user_id, "balance": balance})
        if result == 1 and not scripted and self.world is not None and self.world.on_air(session.room_id):
            notice = {"type": 5587, "encrypt": True, "fields": {
                "sender_id": session.user_id, "target_id": fields.get("target_id", 0), "gift_id": gift_id,
                "gift_name": fields.get("gift_name", ""), "use_count": count, "count_a": 0, "pack_mark": 0,
                "pack_begin": 1, "count_b": count}}
            self.play(session, [notice])
            self.world.share(session, [notice])

    def cmd_gift_results(self, args):
        results = args.get("results", [])
        if not isinstance(results, list) or any(isinstance(r, bool) or not isinstance(r, int)
                                                or not 0 <= r <= 255 for r in results):
            raise CommandError("chatroom: gift results are numbers from 0 to 255")
        balance = args.get("balance")
        if balance is not None:
            balance = _int(args, "balance")
        with self.lock:
            self.gift_script = {"results": list(results), "balance": balance}
            return dict(self.gift_script)

    def cmd_balance(self, args):
        session = self.target(args)
        self.answer(session, 5529, {"user_id": session.user_id, "balance": _int(args, "balance")})
        return {"conn": session.number}

    def cmd_award_prop(self, args):
        session = self.target(args)
        entries = args.get("entries", [])
        if not isinstance(entries, list) or any(not isinstance(e, list) or len(e) != 2 for e in entries):
            raise CommandError("chatroom: award entries are [multiple, times] pairs")
        self.answer(session, 5537, {
            "pack_mark": 0, "user_id": session.user_id, "user_name": session.user_name,
            "gift_id": _int(args, "gift_id", 9), "max_times": 0,
            "entries": [{"multiple": m, "times": t} for m, t in entries]})
        return {"conn": session.number}

    def cmd_award_big(self, args):
        session = self.target(args)
        self.answer(session, 5535, {
            "pack_mark": 0, "user_id": _int(args, "user_id", session.user_id),
            "user_name": str(args.get("user_name", session.user_name)), "gift_id": _int(args, "gift_id", 9),
            "reserved1": 0, "entries": [{"award_count": 1, "award_times": _int(args, "times", 500),
                                         "points": _int(args, "points", 100), "reserved": 0}]})
        return {"conn": session.number}

    def cmd_others_gift(self, args):
        session = self.target(args)
        self.answer(session, 5589, {
            "sender_id": _int(args, "sender_id", 10002), "sender_name": str(args.get("sender_name", "小明")),
            "target_id": _int(args, "target_id", 10001), "target_name": str(args.get("target_name", "Anchor Lin")),
            "gift_id": _int(args, "gift_id", 3), "gift_name": str(args.get("gift_name", "玫瑰")),
            "use_count": _int(args, "use_count", 1), "sender_marks": [0] * 5, "target_marks": [0] * 5})
        return {"conn": session.number}
