"""Account web services: registration, QR login, feedback, photo upload, push tokens,
purchase records, phone-card recharge and password change.

Signatures are checked with the salts in web.settings (POST /web/configure): "uploadSalt",
"rechargeSalt", "passwordChangeSalt". Every checked request is recorded with
"signatureValid" (and the expected value under "expected...").

Passport (role "passport")
  GET ios_reg_2.php?account&nick_nm&password&pid&vcode&type&source&mobile
        The Cookie header must carry a captcha session (control "captcha") whose code is
        vcode. Answer (GB18030 JSON) {"code": <new user id>, "message": "注册成功"}, or
        {"code": -1, "message": "用户名已存在"} for a name taken (control "accountTaken",
        or registered before), {"code": -2, ...} for a missing field, {"code": -3,
        "message": "验证码错误"} for a wrong or missing captcha.
  GET ios_reg_v3.php?account&nick_nm&password&pid&vcode&mobile
        The same, the vcode being the one ios_mobile_code.php sent to the mobile.
  GET ios_mobile_code.php?mobile&step  -> UTF-8 JSON {"code": 1, "message": "..."} and the
        mobile's code (recorded as "code"); {"code": 0, ...} without a mobile.
  GET qrlogin.php?code&user_id&password -> JSON {"result": "succ", "code": <code>} when a
        user id and password came, else {"result": "fail"}.
  control captcha {"session": "...", "code": "..."}; accountTaken {"names": [...]}

Client (role "client")
  GET  show/response.api.php?uid&content&ver&ac=response -> JSON {"type": 1}; control
       feedback {"type": n} changes the answer's type
  POST FlashImageCropper/upload.php?uid&size&name&code (the image as body)
        "code" = MD5(uid + size + name + uploadSalt); "size" must be the body's length.
        Answer "<uid>_<number>.png" (the number from the name), "num=5" for a body over
        web.settings["uploadLimit"] bytes (65536), "error" for a bad code or size.
        Recorded with "signatureValid", "sizeMatches", "isPng".
  GET  sendupoint/www/interface/token.api.php?ac=token&user_id&pid&token -> "ok"

Pay (role "pay")
  POST wireRegList.php (username, userid, sign, pid, month, pay_time)
        "sign" = MD5(userid + rechargeSalt + username). Answer (GB18030 JSON) the next 10
        records after pay_time (from the first when it is empty) of the user's list
        (control "purchaseRecords" {"count": n}, default 23): [{"order_id", "money",
        "pay_time", "month", "pay_type"}]; a bad sign answers {"error": "sign"}.
  POST phonepay.php (userid, u, paymoney, paytype, cardnum, cardpwd) -> "1"

Login (role "login")
  POST api/chkpwd.php (user, pw, npw, entry, m, umd, pcp, ip)
        "m" = MD5(user + pw + ip + passwordChangeSalt); answer "2" (changed) or "-1".
"""
import json

from ..web import md5_hex, text_response

PAGE = 10
DEFAULT_RECORDS = 23
DEFAULT_UPLOAD_LIMIT = 65536
FIRST_NEW_USER = 50001


def _json(value, charset="gb18030"):
    return text_response(json.dumps(value, ensure_ascii=False), charset=charset, kind="json")


def _cookie_values(header):
    values = []
    for part in (header or "").split(";"):
        _, _, value = part.strip().partition("=")
        if value:
            values.append(value)
    return values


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
        if not vcode_ok:
            return _json({"code": -3, "message": "验证码错误"})
        taken = state().setdefault("taken", set())
        if name in taken:
            return _json({"code": -1, "message": "用户名已存在"})
        taken.add(name)
        user_id = state().get("next_user", FIRST_NEW_USER)
        state()["next_user"] = user_id + 1
        request.note("newUserId", user_id)
        return _json({"code": user_id, "message": "注册成功"})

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
        if request.arg("user_id") and request.arg("password"):
            return _json({"result": "succ", "code": request.arg("code", "")})
        return _json({"result": "fail"})

    def set_captcha(args):
        state().setdefault("captchas", {})[str(args["session"])] = str(args["code"])
        return {"ok": True}

    def set_taken(args):
        state().setdefault("taken", set()).update(str(name) for name in args.get("names", []))
        return {"ok": True}

    web.control("captcha", set_captcha)
    web.control("accountTaken", set_taken)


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
        number = name.rsplit("_", 1)[-1].split(".", 1)[0]
        return text_response(f"{uid}_{number}.png", charset="utf-8")

    @web.route("client", "sendupoint/www/interface/token.api.php")
    def push_token(_request):
        return text_response("ok", charset="utf-8")


def pay(web):
    web.role("pay")

    def records():
        count = web.state("account").get("purchase_records", DEFAULT_RECORDS)
        return [{"order_id": f"P{index:05d}", "money": "10",
                 "pay_time": f"2013-05-{1 + index // 60:02d} 10:{index % 60:02d}:00",
                 "month": "2013-05", "pay_type": "card"} for index in range(count)]

    @web.route("pay", "wireRegList.php")
    def purchase_records(request):
        userid, username = request.arg("userid", ""), request.arg("username", "")
        expected = md5_hex(userid + str(web.settings.get("rechargeSalt", "")) + username)
        request.note("expectedSign", expected)
        request.note("signatureValid", request.arg("sign") == expected)
        if request.arg("sign") != expected:
            return _json({"error": "sign"})
        after = request.arg("pay_time", "")
        page = [record for record in records() if record["pay_time"] > after][:PAGE]
        return _json(page)

    @web.route("pay", "phonepay.php")
    def phone_card(_request):
        return text_response("1", charset="gb18030")

    def set_records(args):
        web.state("account")["purchase_records"] = int(args.get("count", DEFAULT_RECORDS))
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
