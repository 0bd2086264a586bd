"""Account web services: registration, QR login, feedback, photo upload, push tokens,
purchase records, phone-card recharge and password change.

Signatures are checked with the salts in web.settings (POST /web/configure): "uploadSalt",
"rechargeSalt", "passwordChangeSalt". Every checked request is recorded with
"signatureValid" (and the expected value under "expected...").

Passport (role "passport")
  GET vcode.php -> a PNG of 100 x 38 showing a new four-digit captcha code, with
        "Set-Cookie: vcode_session=<session>; Path=/"; recorded with "session" and "code".
  GET tk.php?con=2 -> the terms of service (UTF-8 HTML, title "Lumora用户服务条款").
  GET ios_reg_2.php?account&nick_nm&password&pid&vcode&type&source&mobile
        The Cookie header must carry a captcha session (from vcode.php, or control
        "captcha") whose code is vcode. Answer (GB18030 JSON) {"code": <new user id>,
        "message": "注册成功"}, or {"code": -1, "message": "用户名已存在"} for a name taken
        (control "accountTaken", or registered before), {"code": -2, ...} for a missing
        field or a nickname the gateway's user information could not carry (over 20
        GB18030 bytes), {"code": -3, "message": "验证码错误"} for a wrong or missing captcha. New
        ids count from 50001 unless control "registerNext" queued the answer. A new id
        is an account of the service's account book: the gateway logs the name (or the
        id) in to it, with the nickname as its name.
  GET ios_reg_v3.php?account&nick_nm&password&pid&vcode&mobile
        The same, the vcode being the one ios_mobile_code.php sent to the mobile.
  GET ios_mobile_code.php?mobile&step  -> UTF-8 JSON {"code": 1, "message": "..."} and the
        mobile's code (recorded as "code"); {"code": 0, ...} without a mobile.
  GET qrlogin.php?code&user_id&password -> JSON {"result": "succ", "code": <code>,
        "loginState": 1, "message": "登录成功"} when the code is a web login opened by
        control "qrLogin" and still pending and a user id and password came (the login is
        then confirmed for that user id, recorded as "confirmedUserId"); else {"result":
        "fail", "code": <code>, "loginState": 0, "message": <why>}.
  control captcha {"session": "...", "code": "..."}; accountTaken {"names": [...]}
  control registerNext {"code": n, "message": "..."}: the answer of the next registration
        that passes the checks above; a code of 10001 or more is the new account's id.
  control qrLogin {} -> {"code": "...", "url": "<passport root>qrlogin.php?code=<code>"}: a
        web login waiting for a member to confirm it by its code.

Client (role "client")
  GET  show/response.api.php?uid&content&ver&ac=response -> JSON {"type": 1}; control
       feedback {"type": n} changes the answer's type
  POST FlashImageCropper/upload.php?uid&size&name&code (the image as body)
        "code" = MD5(uid + size + name + uploadSalt); "size" must be the body's length.
        Answer "<uid>_<number>.png" (the number from the name) for a PNG taken, "num=5" for
        a body over web.settings["uploadLimit"] bytes (65536), "error" for a bad code or
        size or a body that is no PNG. Recorded with "signatureValid", "sizeMatches",
        "isPng". A PNG taken is kept for the account (its last UPLOADS_KEPT) and served back
        as upload/uploadimg/<answer>; its number (up to 65535) becomes the account's photo,
        the one the next login names. Nothing else changes the photo.
  GET  sendupoint/www/interface/token.api.php?ac=token&user_id&pid&token -> "ok"

Pay (role "pay")
  POST wireRegList.php (username, userid, sign, pid, month, pay_time)
        "sign" = MD5(userid + rechargeSalt + username). Answer (GB18030 JSON) the next 10
        records after pay_time (from the first when it is empty) of the user's list:
        [{"order_id", "p_order_id", "user_id" (the asking user), "point" (the money paid,
        in fen), "money" (the Zu bought), "pay_time", "month", "pay_type"}]; a bad sign
        answers {"error": "sign"}. The list is the account's own recharges (store receipts,
        card and web payments credited by the service, with the price paid; the member has
        three of earlier days), the newest first, a page holding those older than pay_time;
        or, after control "purchaseRecords" {"count": n, "points": [fen, ...]}, n records of
        May 2013 (the points used in turn, 1000 fen without them; ten Zu a fen), the oldest
        first.
  POST phonepay.php (userid, u, paymoney, paytype, cardnum, cardpwd) -> "1"
  GET  phonepay.php?result=succ|fail|error -> the web recharge's result page (HTML)
  GET  wiresucc.php -> the page shown after a wire payment (HTML)
  POST paid.php?order=<order> -> the web recharge page's payment: credits the order's
        points to its account once, its money as paid (JSON {"result": "succ", "balance"},
        else "fail")

Login (role "login")
  POST api/chkpwd.php (user, pw, npw, entry, m, umd, pcp, ip)
        "m" = MD5(user + pw + ip + passwordChangeSalt); answer "2" (changed) or "-1".
"""
import html
import json
import re
import secrets
import struct
import time
import zlib

from ..accounts import DEFAULT_PROFILE, profile_fits
from ..base import CommandError
from ..web import bytes_response, md5_hex, text_response
from . import payment

PAGE = 10
DEFAULT_RECORDS = 23
DEFAULT_POINT = 1000
DEFAULT_UPLOAD_LIMIT = 65536
UPLOADS_KEPT = 16
UPLOAD_NUMBER = re.compile(r"[0-9]{1,5}")
MAX_PHOTO = 0xFFFF  # the user information's photo field
FIRST_SCRIPTED_ID = 10001
CAPTCHA_SIZE = (100, 38)
TERMS = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lumora用户服务条款</title></head>"
         "<body><h1>Lumora用户服务条款</h1><p>使用本服务即表示您同意以下条款。</p></body></html>")

# Digits of three by five cells, a row a string.
DIGITS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
}


def _json(value, charset="gb18030"):
    return text_response(json.dumps(value, ensure_ascii=False), charset=charset, kind="json")


def _page_response(heading):
    return text_response(f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><h1>{html.escape(heading)}"
                         "</h1></body></html>", charset="utf-8", kind="html")


def _cookie_values(header):
    values = []
    for part in (header or "").split(";"):
        _, _, value = part.strip().partition("=")
        if value:
            values.append(value)
    return values


def _grey_png(width, height, pixels):
    """A grey PNG of rows of byte values."""
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def _captcha_picture(code):
    """The code's digits, dark on a light ground."""
    width, height = CAPTCHA_SIZE
    pixels = [[235] * width for _ in range(height)]
    cell, top = 5, (height - 5 * 5) // 2
    for index, digit in enumerate(code):
        left = 12 + index * 22
        for row, bits in enumerate(DIGITS[digit]):
            for column, bit in enumerate(bits):
                if bit == "1":
                    for y in range(top + row * cell, top + (row + 1) * cell):
                        for x in range(left + column * cell, left + (column + 1) * cell):
                            pixels[y][x] = 40
    return _grey_png(width, height, pixels)


def register(web):
    passport(web)
    client(web)
    pay(web)
    login(web)


def passport(web):
    web.role("passport")

    def state():
        return web.state("account")

    def new_account(request, vcode_ok):
        name = request.arg("account", "")
        if not name or not request.arg("password") or not request.arg("nick_nm"):
            return _json({"code": -2, "message": "资料不完整"})
        if not profile_fits(dict(DEFAULT_PROFILE, nickname=request.arg("nick_nm"))):
            return _json({"code": -2, "message": "昵称不合要求"})
        if not vcode_ok:
            return _json({"code": -3, "message": "验证码错误"})
        taken = state().setdefault("taken", set())
        if name in taken or web.book.name_taken(name):
            return _json({"code": -1, "message": "用户名已存在"})
        queued = state().setdefault("register_next", [])
        user_id, message = None, "注册成功"
        if queued:
            answer = queued.pop(0)
            if answer["code"] < FIRST_SCRIPTED_ID:
                return _json({"code": answer["code"], "message": answer.get("message", "注册失败")})
            user_id = answer["code"]
            message = answer.get("message", "注册成功")
        # The new account is the one a login with this name (or its id) reaches.
        user_id = web.book.register(name, request.arg("nick_nm"), request.arg("password"), user_id)
        taken.add(name)
        request.note("newUserId", user_id)
        return _json({"code": user_id, "message": message})

    @web.route("passport", "vcode.php")
    def captcha_picture(request):
        session, code = secrets.token_hex(8), f"{secrets.randbelow(10000):04d}"
        state().setdefault("captchas", {})[session] = code
        request.note("session", session)
        request.note("code", code)
        return bytes_response(_captcha_picture(code), "image/png",
                              headers=[("Set-Cookie", f"vcode_session={session}; Path=/")])

    @web.route("passport", "tk.php")
    def terms(_request):
        return text_response(TERMS, charset="utf-8", kind="html")

    @web.route("passport", "ios_reg_2.php")
    def register_with_captcha(request):
        captchas = state().get("captchas", {})
        vcode = request.arg("vcode", "")
        sessions = [value for value in _cookie_values(request.cookie) if value in captchas]
        request.note("captchaSession", sessions[0] if sessions else None)
        return new_account(request, bool(sessions) and captchas[sessions[0]] == vcode)

    @web.route("passport", "ios_reg_v3.php")
    def register_with_mobile(request):
        codes = state().get("mobile_codes", {})
        mobile = request.arg("mobile", "")
        return new_account(request, mobile in codes and codes[mobile] == request.arg("vcode", ""))

    @web.route("passport", "ios_mobile_code.php")
    def mobile_code(request):
        mobile = request.arg("mobile", "")
        if not mobile:
            return _json({"code": 0, "message": "手机号码为空"}, charset="utf-8")
        code = str(100000 + len(state().setdefault("mobile_codes", {})))
        state()["mobile_codes"][mobile] = code
        request.note("code", code)
        return _json({"code": 1, "message": "验证码已发送"}, charset="utf-8")

    @web.route("passport", "qrlogin.php")
    def qr_login(request):
        code = request.arg("code", "")
        pending = state().setdefault("qr_logins", {})
        if pending.get(code) != "pending":
            why = "二维码已失效"
        elif not request.arg("user_id") or not request.arg("password"):
            why = "帐号信息不完整"
        else:
            pending[code] = request.arg("user_id")
            request.note("confirmedUserId", request.arg("user_id"))
            return _json({"result": "succ", "code": code, "loginState": 1, "message": "登录成功"})
        return _json({"result": "fail", "code": code, "loginState": 0, "message": why})

    def set_captcha(args):
        state().setdefault("captchas", {})[str(args["session"])] = str(args["code"])
        return {"ok": True}

    def set_taken(args):
        state().setdefault("taken", set()).update(str(name) for name in args.get("names", []))
        return {"ok": True}

    def register_next(args):
        try:
            code = int(args["code"])
        except (KeyError, TypeError, ValueError):
            raise CommandError("registerNext needs a numeric code") from None
        answer = {"code": code}
        if "message" in args:
            answer["message"] = str(args["message"])
        state().setdefault("register_next", []).append(answer)
        return {"queued": len(state()["register_next"])}

    def open_qr_login(_args):
        code = secrets.token_hex(6)
        state().setdefault("qr_logins", {})[code] = "pending"
        return {"code": code, "url": web.addresses()[0]["roots"]["passport"] + "qrlogin.php?code=" + code}

    web.control("captcha", set_captcha)
    web.control("accountTaken", set_taken)
    web.control("registerNext", register_next)
    web.control("qrLogin", open_qr_login)


def client(web):
    web.role("client")

    @web.route("client", "show/response.api.php")
    def feedback(_request):
        return _json({"type": web.state("feedback").get("type", 1)})

    def set_feedback(args):
        web.state("feedback")["type"] = int(args.get("type", 1))
        return {"ok": True}

    web.control("feedback", set_feedback)

    @web.route("client", "FlashImageCropper/upload.php")
    def upload(request):
        uid, size, name = request.arg("uid", ""), request.arg("size", ""), request.arg("name", "")
        expected = md5_hex(uid + size + name + str(web.settings.get("uploadSalt", "")))
        valid = request.arg("code") == expected
        size_matches = size == str(len(request.body))
        request.note("expectedCode", expected)
        request.note("signatureValid", valid)
        request.note("sizeMatches", size_matches)
        request.note("isPng", request.body.startswith(b"\x89PNG\r\n\x1a\n"))
        if not valid or not size_matches:
            return text_response("error", charset="utf-8")
        if len(request.body) > int(web.settings.get("uploadLimit", DEFAULT_UPLOAD_LIMIT)):
            return text_response("num=5", charset="utf-8")
        if not request.body.startswith(b"\x89PNG\r\n\x1a\n"):
            return text_response("error", charset="utf-8")
        number = name.rsplit("_", 1)[-1].split(".", 1)[0]
        keep_upload(uid, number, bytes(request.body))
        return text_response(f"{uid}_{number}.png", charset="utf-8")

    def keep_upload(uid, number, picture):
        """Keeps the picture; under a number the user information can carry, it becomes the
        account's photo, so the next login names it."""
        uploads = web.state("uploads")
        with web.lock:
            kept = uploads.setdefault(uid, {})
            kept.pop(number, None)
            kept[number] = picture
            while len(kept) > UPLOADS_KEPT:
                kept.pop(next(iter(kept)))
        if UPLOAD_NUMBER.fullmatch(number) and int(number) <= MAX_PHOTO:
            web.book.set_photo(uid, int(number))

    @web.route("client", "sendupoint/www/interface/token.api.php")
    def push_token(_request):
        return text_response("ok", charset="utf-8")


def pay(web):
    web.role("pay")

    def scripted_records(user_id, count):
        points = web.state("account").get("purchase_points") or [DEFAULT_POINT]
        return [{"order_id": f"P{index:05d}", "p_order_id": f"P{index:05d}", "user_id": user_id,
                 "point": points[index % len(points)], "money": points[index % len(points)] * 10,
                 "pay_time": f"2013-05-{1 + index // 60:02d} 10:{index % 60:02d}:00",
                 "month": "2013-05", "pay_type": "card"} for index in range(count)]

    def own_records(user_id):
        """The account's recharges, the newest first."""
        records = []
        for when, amount, why, paid in web.book.purchases(user_id):
            kind, _, order = why.partition(" ")
            stamp = time.localtime(when)
            records.append({"order_id": order, "p_order_id": order, "user_id": user_id, "point": paid,
                            "money": amount, "pay_time": time.strftime("%Y-%m-%d %H:%M:%S", stamp),
                            "month": time.strftime("%Y-%m", stamp), "pay_type": kind})
        return records

    @web.route("pay", "wireRegList.php")
    def purchase_records(request):
        userid, username = request.arg("userid", ""), request.arg("username", "")
        expected = md5_hex(userid + str(web.settings.get("rechargeSalt", "")) + username)
        request.note("expectedSign", expected)
        request.note("signatureValid", request.arg("sign") == expected)
        if request.arg("sign") != expected:
            return _json({"error": "sign"})
        after = request.arg("pay_time", "")
        count = web.state("account").get("purchase_records")
        if count is not None:  # scripted: the oldest first, the page after the cursor
            return _json([r for r in scripted_records(userid, count) if r["pay_time"] > after][:PAGE])
        return _json([r for r in own_records(userid) if not after or r["pay_time"] < after][:PAGE])

    @web.route("pay", "phonepay.php")
    def phone_card(request):
        result = request.arg("result")
        if request.method == "GET" and result is not None:
            return _page_response(f"充值结果：{result}")
        return text_response("1", charset="gb18030")

    @web.route("pay", "wiresucc.php")
    def wire_success(_request):
        return _page_response("充值成功")

    @web.route("pay", "paid.php")
    def paid(request):
        with payment._credit_lock:  # posts are served in threads: one of them pays
            order = web.state("webOrders").get(request.arg("order", ""))
            paying = order is not None and not order.get("paid")
            if paying:
                order["paid"] = True
        if not paying:
            request.note("credited", 0)
            return _json({"result": "fail"}, charset="utf-8")
        payment.credit(web, order["user"], order["point"], "web " + request.arg("order", ""), order["fen"])
        request.note("credited", order["point"])
        return _json({"result": "succ", "balance": web.book.balance(order["user"])}, charset="utf-8")

    def set_records(args):
        web.state("account")["purchase_records"] = int(args.get("count", DEFAULT_RECORDS))
        web.state("account")["purchase_points"] = [int(point) for point in args.get("points", [])]
        return {"ok": True}

    web.control("purchaseRecords", set_records)


def login(web):
    web.role("login")

    @web.route("login", "api/chkpwd.php")
    def change_password(request):
        user, old, ip = request.arg("user", ""), request.arg("pw", ""), request.arg("ip", "")
        expected = md5_hex(user + old + ip + str(web.settings.get("passwordChangeSalt", "")))
        request.note("expectedM", expected)
        request.note("signatureValid", request.arg("m") == expected)
        return text_response("2" if request.arg("m") == expected else "-1", charset="gb18030")
