"""One account state per user, shared by every server of the service.

The gateway answers logins, user information, values (the balance), profile changes and
saved rooms from it; the chat rooms debit gifts and send the balance; the web services
credit recharges (store receipts, card payments, web payments), debit roses, keep the
registrations, the show-wall spaces, comments and follows; the push server tells a
recharge's gain. Each account's ledger keeps every change of its balance in Zu; a recharge
also keeps the money paid for it, in fen (what the purse lists as paid, whatever the Zu
bought). A POST /reset puts the book back to its first state.

Accounts are found by id, or by a login name: a registered name, the decimal id, else
(a name that is no number and was never registered) the default user 10001, as the
gateway always did. An id never seen before gets an account with the default profile.
"""
import copy
import re
import threading
import time

from . import cast
from . import gatewaywire

DEFAULT_USER_ID = 10001
DEFAULT_BALANCE = 1500
DEFAULT_PROFILE = {
    "nickname": "tester", "photo": 3, "sex": 1, "online_time": 3600, "birth_year": 1990,
    "birth_month": 5, "birth_day": 17, "country": 86, "province": "浙江", "city": "杭州",
    "introduction": "hello there", "mood": "fine", "blood_type": "O",
}
DEFAULT_LEVELS = [{"service_type": 1, "level": 3, "grow": 700}, {"service_type": 2, "level": 5, "grow": 800}]
FIRST_NEW_USER = 50001
# Profile options of the gateway's change request and the fields they change.
OPTION_FIELDS = {1: "photo", 2: "nickname", 3: "sex", 8: "country", 9: "province", 10: "city",
                 11: "introduction", 12: "mood", 13: "blood_type"}
OPTION_BIRTHDAY = 5
# The ledger's reasons of a recharge (a store receipt, a card payment, a web payment): the
# purchases the pay service lists.
RECHARGES = ("store ", "card ", "web ")
# The member's own earlier recharges: (days ago, Zu, fen paid, kind).
MEMBER_RECHARGES = [(41, 30000, 3000, "card"), (12, 8820, 1200, "store"), (3, 1000, 100, "web")]
# Saved-room answers of the gateway: kind 1 (save) is answered 11, kind 2 (remove) 12.
STORE_ANSWERS = {1: 11, 2: 12}


def _digits(text):
    """True for 1 to 19 ASCII digits of a number a user id holds (below 2^63)."""
    text = str(text or "")
    return text.isascii() and text.isdigit() and 0 < len(text) <= 19 and int(text) < 1 << 63


def _number(text):
    """The value of one to five ASCII digits, else None."""
    return int(text) if re.fullmatch(r"[0-9]{1,5}", text) else None


def _user_info(profile):
    fields = dict(profile)
    fields["name"] = fields.pop("nickname")
    return fields


def profile_fits(profile):
    """True when the gateway's user information can carry the profile."""
    try:
        gatewaywire.encode_message(606, _user_info(profile))
    except (gatewaywire.WireError, UnicodeError):
        return False
    return True


class Account:
    def __init__(self, user_id, **profile):
        self.id = user_id
        self.names = set()
        self.password = None
        self.profile = dict(DEFAULT_PROFILE, **profile)
        self.balance = DEFAULT_BALANCE
        self.levels = copy.deepcopy(DEFAULT_LEVELS)
        self.saved_rooms = []          # [(room id, name)]
        self.anchor_room = 0           # the room an anchor sings in
        self.salary = None             # an anchor's salary record
        self.follows = set()           # space ids this user follows
        self.roses = {"amount": 20, "cur": 0}
        self.ledger = []               # (seconds since 1970, Zu change, why, fen paid)

    def info(self):
        """The gateway's user-information fields."""
        return _user_info(self.profile)


class AccountBook:
    def __init__(self):
        self.lock = threading.RLock()
        self.reset()

    def reset(self):
        with self.lock:
            self.accounts = {}
            self.names = {}
            self.next_new = FIRST_NEW_USER
            self._seed()

    def _seed(self):
        member = self._make(cast.MEMBER_ID)
        anchor = self._make(cast.ANCHOR_ACCOUNT_ID, nickname="小雪", photo=cast.PEOPLE[700001].photo, sex=1,
                            introduction="每晚八点见", mood="开播啦", province="上海", city="上海")
        anchor.balance = 88000
        anchor.anchor_room = 10001
        anchor.salary = {"wage": 2680, "month": time.strftime("%Y-%m"), "claimed": False}
        for person in cast.PEOPLE.values():
            if person.id not in self.accounts:
                self._make(person.id, nickname=person.nickname, photo=person.photo,
                           introduction=f"{person.nickname}的小窝", mood="", **cast.profile_of(person.id))
        now = int(time.time())
        member.ledger = [(now - 86400 * days, amount, f"{kind} M{cast.MEMBER_ID}-{n}", paid)
                         for n, (days, amount, paid, kind) in enumerate(MEMBER_RECHARGES, 1)]
        # the member follows the anchor account and the anchors of the other rooms
        member.follows = {str(cast.ANCHOR_ACCOUNT_ID)} | {str(a[0]) for r, a in cast.ANCHORS.items() if r != 10001}

    def _make(self, user_id, **profile):
        account = Account(user_id, **profile)
        self.accounts[user_id] = account
        return account

    # lookup -------------------------------------------------------------------------------
    def get(self, user_id):
        """The account of an id (made with the default profile when new); None for id 0."""
        try:
            user_id = int(user_id)
        except (TypeError, ValueError):
            return None
        if user_id <= 0:
            return None
        with self.lock:
            account = self.accounts.get(user_id)
            if account is None:
                account = self._make(user_id)
            return account

    def known(self, user_id):
        try:
            return self.accounts.get(int(user_id))
        except (TypeError, ValueError):
            return None

    def for_login(self, name):
        """The account a login name logs in to."""
        with self.lock:
            if name in self.names:
                return self.accounts[self.names[name]]
            if _digits(name):
                return self.get(int(name))
            return self.get(DEFAULT_USER_ID)

    def nickname(self, user_id, fallback="访客"):
        account = self.known(user_id)
        return account.profile["nickname"] if account else fallback

    # registration -------------------------------------------------------------------------
    def name_taken(self, name):
        with self.lock:
            return name in self.names

    def register(self, name, nickname, password, user_id=None):
        """A new account with that login name; its id (the next free one unless given)."""
        with self.lock:
            if user_id is None:
                while self.next_new in self.accounts:
                    self.next_new += 1
                user_id = self.next_new
                self.next_new += 1
            account = self._make(user_id, nickname=nickname, photo=1, introduction="", mood="")
            account.names.add(name)
            account.password = password
            account.balance = 0
            self.names[name] = user_id
            return user_id

    # balance ------------------------------------------------------------------------------
    def credit(self, user_id, amount, why, paid=0):
        """Adds a positive amount of Zu; `paid` is the money paid for it in fen (a recharge's
        price, 0 for Zu given). The new balance (None for no account)."""
        account = self.get(user_id)
        if account is None or amount <= 0:
            return None if account is None else account.balance
        with self.lock:
            account.balance += int(amount)
            account.ledger.append((int(time.time()), int(amount), why, int(paid)))
            return account.balance

    def debit(self, user_id, amount, why):
        """Takes the amount when the balance covers it: (taken, balance)."""
        account = self.get(user_id)
        if account is None:
            return False, 0
        with self.lock:
            if amount < 0 or account.balance < amount:
                return False, account.balance
            account.balance -= int(amount)
            account.ledger.append((int(time.time()), -int(amount), why, 0))
            return True, account.balance

    def balance(self, user_id):
        account = self.get(user_id)
        return account.balance if account else 0

    def purchases(self, user_id):
        """The account's recharges, the newest first: [(seconds since 1970, Zu, why, fen paid)]."""
        account = self.known(user_id)
        if account is None:
            return []
        with self.lock:
            found = [entry for entry in reversed(account.ledger) if entry[1] > 0 and entry[2].startswith(RECHARGES)]
        return sorted(found, key=lambda entry: -entry[0])

    # profile ------------------------------------------------------------------------------
    def change(self, user_id, option, value):
        """Applies one profile change of the gateway; False when it refuses the value (one
        the gateway's user information could not carry). An option it does not keep changes
        nothing."""
        account = self.get(user_id)
        if account is None:
            return False
        with self.lock:
            profile = dict(account.profile)
            if option == OPTION_BIRTHDAY:
                parts = [_number(part.strip()) for part in str(value).split("-")]
                if len(parts) != 3 or None in parts:
                    return False
                profile.update(birth_year=parts[0], birth_month=parts[1], birth_day=parts[2])
            elif option in OPTION_FIELDS:
                field = OPTION_FIELDS[option]
                text = str(value).strip()
                if field == "sex":
                    profile["sex"] = {"女": 1, "男": 0}.get(text, _number(text))
                elif field in ("photo", "country"):
                    profile[field] = _number(text)
                else:
                    profile[field] = str(value)
                if profile[field] is None:
                    return False
            else:
                return True
            if not profile_fits(profile):
                return False
            account.profile = profile
            return True

    def set_photo(self, user_id, number):
        account = self.get(user_id)
        if account is not None:
            with self.lock:
                account.profile["photo"] = int(number)

    # saved rooms --------------------------------------------------------------------------
    def store_room(self, user_id, kind, room_id, name):
        """Saves (kind 1) or removes (kind 2) a room; the answer's kind."""
        account = self.get(user_id)
        if account is None:
            return kind
        with self.lock:
            account.saved_rooms = [r for r in account.saved_rooms if r[0] != room_id]
            if kind == 1:
                account.saved_rooms.insert(0, (room_id, name))
        return STORE_ANSWERS.get(kind, kind)

    def saved_rooms(self, user_id):
        account = self.get(user_id)
        with self.lock:
            return list(account.saved_rooms) if account else []



