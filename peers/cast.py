"""The people of the simulated world: the anchors of the directory's rooms, singers who come
and go on the microphones, and the crowd. Each has an id, a nickname, the initials drawn
on their portrait, an avatar number (the picture of /kq/client/3.0/face/80/<n>.png on the
avatar host), levels and a power.

The test accounts of the service (README) are here too: the member 10086 "tester", the
anchor 900001 "小雪" (anchor of room 10001, with a salary record) and the guest, who gets a
visitor id from the chat room.
"""
import random
import time

MEMBER_ID = 10086
ANCHOR_ACCOUNT_ID = 900001

# Nickname and initials (the dot font of the pictures draws Latin letters and digits).
CROWD_NAMES = [
    ("小明", "XM"), ("阿花", "AH"), ("大熊", "DX"), ("Kevin", "KV"), ("晴天", "QT"), ("米兰", "ML"),
    ("阿龙", "AL"), ("Sunny", "SN"), ("果冻", "GD"), ("老王", "LW"), ("雨桐", "YT"), ("Jack", "JK"),
    ("小鱼儿", "XY"), ("飞飞", "FF"), ("Lily", "LL"), ("木子", "MZ"), ("阿宁", "AN"), ("星辰", "XC"),
    ("Tom", "TM"), ("橙子", "CZ"), ("风铃", "FL"), ("阿福", "AF"), ("Rose", "RS"), ("夏天", "XT"),
    ("豆包", "DB"), ("小猫", "XM"), ("远方", "YF"), ("Ben", "BN"), ("青青", "QQ"), ("石头", "ST"),
    ("阿布", "AB"), ("Mona", "MN"), ("糖果", "TG"), ("海浪", "HL"), ("小白", "XB"), ("Ray", "RY"),
    ("云朵", "YD"), ("阿七", "A7"), ("Zoe", "ZO"), ("路人甲", "LR"), ("旺财", "WC"), ("Eva", "EV"),
    ("大胖", "DP"), ("小草", "XC"), ("Leo", "LE"), ("柠檬", "NM"), ("阿雅", "AY"), ("Max", "MX"),
    ("春天", "CT"), ("Ivy", "IV"), ("小虎", "XH"), ("蓝莓", "LM"), ("阿飞", "AF"), ("Sam", "SM"),
    ("芒果", "MG"), ("夜猫", "YM"), ("Nina", "NI"), ("大白", "DB"), ("星空", "XK"), ("Owen", "OW"),
    ("小鹿", "XL"), ("雪梨", "XL"), ("阿强", "AQ"), ("Tina", "TI"), ("布丁", "BD"), ("山风", "SF"),
    ("Alex", "AX"), ("小美", "XM"), ("橘子", "JZ"), ("Joy", "JO"), ("阿伟", "AW"), ("樱桃", "YT"),
    ("Kate", "KA"), ("老李", "LL"), ("Vivi", "VI"), ("海豚", "HT"), ("Neo", "NE"), ("小宇", "XY"),
]
SINGER_NAMES = [
    ("月儿", "YE"), ("晨晨", "CC"), ("Mia", "MI"), ("阿宝", "AB"), ("可可", "KK"), ("Kiki", "KI"),
    ("暖暖", "NN"), ("果果", "GG"), ("Coco", "CO"), ("悠悠", "YY"), ("甜心", "TX"), ("乐乐", "LL"),
]
# The anchors of the directory's rooms (ids and rooms of peers/webroutes/directory.py).
ANCHORS = {
    10001: (700001, "小雪", "XX", 1),
    10002: (700002, "阿杰", "AJ", 2),
    10003: (700003, "Luna", "LU", 3),
    10004: (700004, "小雨", "XY", 1),
}
CHAT_LINES = [
    "大家晚上好", "主播唱得真好听", "来啦来啦", "这首歌太好听了", "支持主播！", "哈哈哈", "有人点歌吗",
    "今天人好多", "刚下班，来听歌", "666", "再来一首吧", "声音好甜", "晚安各位", "送花送花",
    "新人报到", "这个麦好清楚", "我也会唱这首", "掌声在哪里", "主播加油", "好久不见",
]
WHISPERS = ["你好呀", "欢迎来到房间", "一起听歌吧", "常来玩哦", "谢谢关注"]
LOUDSPEAKER_LINES = ["今晚九点不见不散！", "欢迎新朋友！", "为主播打call！"]

# Areas of the people's profiles: (province, city).
AREAS = [
    ("北京", "北京"), ("上海", "上海"), ("广东", "广州"), ("广东", "深圳"), ("四川", "成都"), ("湖北", "武汉"),
    ("江苏", "南京"), ("江苏", "苏州"), ("浙江", "宁波"), ("福建", "厦门"), ("山东", "青岛"), ("陕西", "西安"),
    ("湖南", "长沙"), ("辽宁", "大连"), ("重庆", "重庆"), ("云南", "昆明"), ("天津", "天津"), ("河南", "郑州"),
]
AGES = (18, 45)

FIRST_CROWD_ID = 410001
FIRST_SINGER_ID = 420001
FIRST_AVATAR = 11


class Person:
    __slots__ = ("id", "nickname", "initials", "photo", "peer_level", "vip_level", "power", "singer")

    def __init__(self, person_id, nickname, initials, photo, peer_level=1, vip_level=0, power=1,
                 singer=False):
        self.id, self.nickname, self.initials, self.photo = person_id, nickname, initials, photo
        self.peer_level, self.vip_level, self.power, self.singer = peer_level, vip_level, power, singer

    def listed(self, on_mic=False):
        """The person's entry of a 5591 user list."""
        return {"user_id": self.id, "nickname": self.nickname, "photo": self.photo,
                "user_state": 0x08 if on_mic else 0, "voice_state": 1 if on_mic else 0, "power": self.power}

    def levels(self):
        return {"user_id": self.id, "peer_level": self.peer_level, "vip_level": self.vip_level}


def _people():
    rng = random.Random("lumora-cast")
    people = {}
    avatar = FIRST_AVATAR
    for room, (person_id, nickname, initials, _mic) in ANCHORS.items():
        people[person_id] = Person(person_id, nickname, initials, avatar, peer_level=5, vip_level=2,
                                   power=5, singer=True)
        avatar += 1
    for index, (nickname, initials) in enumerate(SINGER_NAMES):
        people[FIRST_SINGER_ID + index] = Person(FIRST_SINGER_ID + index, nickname, initials, avatar,
                                                 peer_level=rng.randint(2, 5), vip_level=rng.randint(0, 2),
                                                 power=rng.choice([1, 1, 2]), singer=True)
        avatar += 1
    for index, (nickname, initials) in enumerate(CROWD_NAMES):
        people[FIRST_CROWD_ID + index] = Person(FIRST_CROWD_ID + index, nickname, initials, avatar,
                                                peer_level=rng.randint(1, 4), vip_level=rng.choice([0, 0, 0, 1, 2]),
                                                power=1)
        avatar += 1
    return people


PEOPLE = _people()
BY_AVATAR = {person.photo: person for person in PEOPLE.values()}


def profile_of(person_id):
    """A person's own sex (0 man, 1 woman), area and birthday, the same on every run."""
    rng = random.Random(f"lumora-profile-{person_id}")
    province, city = rng.choice(AREAS)
    return {"sex": rng.randint(0, 1), "province": province, "city": city,
            "birth_year": time.localtime().tm_year - rng.randint(*AGES), "birth_month": rng.randint(1, 12),
            "birth_day": rng.randint(1, 28)}


def crowd_ids():
    return [pid for pid, person in PEOPLE.items() if not person.singer]


def singer_ids():
    return [FIRST_SINGER_ID + index for index in range(len(SINGER_NAMES))]


def anchor_of(room_id):
    entry = ANCHORS.get(int(room_id))
    return (PEOPLE[entry[0]], entry[3]) if entry else (None, 0)
