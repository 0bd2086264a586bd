"""Outside logins: the authorization pages the QQ, microblog (Chirplet), Facebook and Twitter
login kits open, and the passport's login bridges that turn an outside identity into an own
account.

Authorization pages (role "outsideLogin"; UTF-8 JSON {"outcome": ..., ...})
  GET qq/authorize?appid&scope&inSafari         -> success: openid, access_token, expires_in
  GET chirplet/authorize?client_id&client_secret&redirect_uri
                                                 -> success: uid, access_token, expires_in,
                                                    refresh_token
  GET facebook/authorize?scope&allowLoginUI      -> success: access_token
  GET facebook/me?access_token                   -> success: id (the token must be Facebook's)
  GET twitter/authorize?consumer_key&consumer_secret
                                                 -> success: oauth_token ("<user id>-<hex>"),
                                                    oauth_token_secret, oauth_verifier, user_id
  Every success issues a token the bridges then accept for that service and user. The
  outcome is "success" unless control "outsideLoginNext" queued another for the service:
    outsideLoginNext {"service": "qq" | "chirplet" | "facebook" | "twitter",
                      "outcome": "success" | "cancel" | "failure" | "expired" | "refused",
                      "code": n (refused: 2 by default), "reason": "...",
                      "token": "..." (a success's token text, Twitter's without its user id)}

Bridges (GB18030 JSON {"result": "succ", "user_id": n, "user_pwd": "..."} or
{"result": "fail", "code": n, "reason": "..."}); each request is recorded with
"signatureValid" and "tokenKnown":
  GET qqBridge/qqApp/mInterface.php?openid&access_token&sign&keyid
        sign = MD5(openid + access_token + qqBridgeSalt)
  GET passport/chirplet/IosApi.php?nimbra_uid&nimbra_token&chk
        chk = MD5(nimbra_uid + nimbra_token + outsideLoginSalt)
  GET passport/facebook/faceb_reg.php?fb_uid&fb_token&chk
        chk = MD5(fb_uid + fb_token + outsideLoginSalt)
  GET passport/twitter/twitter_reg.php?token&secret&chk&verifier
        chk = MD5(<token before "-"> + token + outsideLoginSalt)
  A wrong check value fails with code 4 "校验失败"; a token the page did not issue for that
  service (and user) with code 3 "授权已失效".
  GET passport/chirplet/clientsso.php?username&password&chk
        chk = MD5(username + password + chirpletPasswordSalt); GB18030 XML
        <root><user_id>n</user_id><password>...</password></root>, or <root><result>fail
        </result></root> for a wrong check value.
  The account answered is control "outsideAccount" {"user_id": n, "user_pwd": "..."}
  (default 20001, "outside-pw"); the gateway logs it in like any other.
"""
import json
import secrets
from xml.sax.saxutils import escape

from ..base import CommandError
from ..web import md5_hex, text_response

SERVICES = ("qq", "chirplet", "facebook", "twitter")
OUTCOMES = ("success", "cancel", "failure", "expired", "refused")
DEFAULT_ACCOUNT = {"user_id": 20001, "user_pwd": "outside-pw"}
EXPIRES_IN = 7776000


def _answer(value, charset="utf-8"):
    return text_response(json.dumps(value, ensure_ascii=False), charset=charset, kind="json")


def register(web):
    def state():
        return web.state("outsideLogin")

    def tokens():
        return state().setdefault("tokens", {})

    def next_outcome(service):
        queue = state().setdefault("next", {}).get(service)
        return queue.pop(0) if queue else {"outcome": "success"}

    def issue(service, uid, token=None):
        token = token or secrets.token_hex(12)
        tokens()[token] = {"service": service, "uid": str(uid)}
        return token

    def page(service, success):
        """A handler answering the queued outcome, or `success(request, scripted)`."""
        def handle(request):
            scripted = next_outcome(service)
            outcome = scripted["outcome"]
            request.note("outcome", outcome)
            if outcome == "success":
                return _answer({"outcome": "success", **success(request, scripted)})
            answer = {"outcome": outcome, "code": scripted.get("code", 2 if outcome == "refused" else 0),
                      "reason": scripted.get("reason", outcome)}
            return _answer(answer)
        return handle

    def qq(_request, scripted):
        openid = "QQ" + secrets.token_hex(8).upper()
        return {"openid": openid, "access_token": issue("qq", openid, scripted.get("token")),
                "expires_in": EXPIRES_IN}

    def chirplet(_request, scripted):
        uid = str(3000000000 + secrets.randbelow(1000000))
        return {"uid": uid, "access_token": issue("chirplet", uid, scripted.get("token")),
                "expires_in": EXPIRES_IN, "refresh_token": secrets.token_hex(8)}

    def facebook(_request, scripted):
        uid = str(100000000000000 + secrets.randbelow(1000000))
        return {"access_token": issue("facebook", uid, scripted.get("token"))}

    def twitter(_request, scripted):
        uid = str(700000000 + secrets.randbelow(1000000))
        token = scripted.get("token", f"{uid}-{secrets.token_hex(10)}")
        issue("twitter", uid, token)
        return {"oauth_token": token, "oauth_token_secret": secrets.token_hex(12),
                "oauth_verifier": secrets.token_hex(4), "user_id": uid}

    web.role("outsideLogin")
    web.route("outsideLogin", "qq/authorize", page("qq", qq))
    web.route("outsideLogin", "chirplet/authorize", page("chirplet", chirplet))
    web.route("outsideLogin", "facebook/authorize", page("facebook", facebook))
    web.route("outsideLogin", "twitter/authorize", page("twitter", twitter))

    @web.route("outsideLogin", "facebook/me")
    def facebook_me(request):
        known = tokens().get(request.arg("access_token", ""))
        if not known or known["service"] != "facebook":
            return _answer({"outcome": "failure", "code": 190, "reason": "invalid access token"})
        return _answer({"outcome": "success", "id": known["uid"]})

    def next_login(args):
        service, outcome = args.get("service"), args.get("outcome", "success")
        if service not in SERVICES:
            raise CommandError(f"service must be one of {list(SERVICES)}")
        if outcome not in OUTCOMES:
            raise CommandError(f"outcome must be one of {list(OUTCOMES)}")
        entry = {"outcome": outcome}
        for key in ("code", "reason", "token"):
            if key in args:
                entry[key] = args[key]
        queue = state().setdefault("next", {}).setdefault(service, [])
        queue.append(entry)
        return {"queued": len(queue)}

    def set_account(args):
        state()["account"] = {"user_id": int(args.get("user_id", DEFAULT_ACCOUNT["user_id"])),
                              "user_pwd": str(args.get("user_pwd", DEFAULT_ACCOUNT["user_pwd"]))}
        return {"ok": True}

    web.control("outsideLoginNext", next_login)
    web.control("outsideAccount", set_account)

    # bridges ------------------------------------------------------------------------
    def bridge(service, uid_key, token_key, check_key, check_text, salt_name):
        def handle(request):
            uid, token = request.arg(uid_key, ""), request.arg(token_key, "")
            expected = md5_hex(check_text(uid, token) + str(web.settings.get(salt_name, "")))
            valid = request.arg(check_key) == expected
            known = tokens().get(token)
            token_known = bool(known) and known["service"] == service and (uid_key is None or known["uid"] == uid)
            request.note("expectedCheck", expected)
            request.note("signatureValid", valid)
            request.note("tokenKnown", token_known)
            if not valid:
                return _answer({"result": "fail", "code": 4, "reason": "校验失败"}, "gb18030")
            if not token_known:
                return _answer({"result": "fail", "code": 3, "reason": "授权已失效"}, "gb18030")
            return _answer({"result": "succ", **state().get("account", DEFAULT_ACCOUNT)}, "gb18030")
        return handle

    def joined(uid, token):
        return uid + token

    def twitter_check(_uid, token):
        return token.partition("-")[0] + token

    web.route("qqBridge", "qqApp/mInterface.php",
              bridge("qq", "openid", "access_token", "sign", joined, "qqBridgeSalt"))
    web.route("passport", "chirplet/IosApi.php",
              bridge("chirplet", "nimbra_uid", "nimbra_token", "chk", joined, "outsideLoginSalt"))
    web.route("passport", "facebook/faceb_reg.php",
              bridge("facebook", "fb_uid", "fb_token", "chk", joined, "outsideLoginSalt"))
    web.route("passport", "twitter/twitter_reg.php",
              bridge("twitter", None, "token", "chk", twitter_check, "outsideLoginSalt"))

    @web.route("passport", "chirplet/clientsso.php")
    def password_login(request):
        name, password = request.arg("username", ""), request.arg("password", "")
        expected = md5_hex(name + password + str(web.settings.get("chirpletPasswordSalt", "")))
        valid = request.arg("chk") == expected
        request.note("expectedCheck", expected)
        request.note("signatureValid", valid)
        if not valid:
            return text_response("<root><result>fail</result></root>", charset="gb18030", kind="xml")
        account = state().get("account", DEFAULT_ACCOUNT)
        return text_response(f"<root><user_id>{account['user_id']}</user_id>"
                             f"<password>{escape(account['user_pwd'])}</password></root>",
                             charset="gb18030", kind="xml")
