"""Sharing to Facebook and Twitter: the posts the sharing kits send (role "outsideLogin",
form POSTs, UTF-8 JSON answers {"outcome": ..., ...} like the authorization pages).

  POST facebook/dialog/share   call_id, link, name, caption, description, picture,
                               client_state, access_token   -> success: completionGesture "post"
  POST facebook/sheet/share    text, image (bytes), url     -> success | cancel
  POST facebook/graph/<path>   the parameters, method, access_token
                                                            -> success: id
  POST twitter/statuses/update             oauth_token, status[, in_reply_to_status_id]
  POST twitter/statuses/update_with_media  oauth_token, status, media (bytes)
                                           [, in_reply_to_status_id]
                                                            -> success: id_str

Every post is recorded in the request's record: "shareText" (the description, text,
message or status), "imageDigest" (SHA-256 hex of the picture's bytes, "" without one),
"imageSize", and "shareFields" (every other field, [[key, value], ...], bytes fields left
out). Twitter posts need a token the Twitter authorization page issued ("tokenKnown").

Control "shareNext" {"target": "facebookDialog" | "facebookSheet" | "facebookGraph" |
"twitter", "outcome": "success" | "cancel" | "failure" | "refused", "code": n,
"reason": "..."} queues the next answer for that target.
"""
import hashlib
import json
import secrets
import urllib.parse

from ..base import CommandError
from ..web import text_response

TARGETS = ("facebookDialog", "facebookSheet", "facebookGraph", "twitter")
OUTCOMES = ("success", "cancel", "failure", "refused")
TEXT_KEYS = ("description", "text", "message", "status")
BYTES_KEYS = ("picture", "image", "media", "source")


def _answer(value):
    return text_response(json.dumps(value, ensure_ascii=False), charset="utf-8", kind="json")


def _form(request):
    """The form as [(key, bytes)] in order, read from the raw body."""
    body = request.body if isinstance(request.body, bytes) else (request.body or "").encode("latin-1")
    pairs = []
    for part in body.split(b"&"):
        if not part:
            continue
        key, _, value = part.partition(b"=")
        pairs.append((urllib.parse.unquote_to_bytes(key.replace(b"+", b" ")).decode("utf-8", "replace"),
                      urllib.parse.unquote_to_bytes(value.replace(b"+", b" "))))
    return pairs


def register(web):
    def state():
        return web.state("sharing")

    def next_outcome(target):
        queue = state().setdefault("next", {}).get(target)
        return queue.pop(0) if queue else {"outcome": "success"}

    def record(request, target, bytes_keys=BYTES_KEYS):
        form = _form(request)
        text, image, others = "", b"", []
        for key, value in form:
            if key in bytes_keys:
                image = value
            elif key in TEXT_KEYS and not text:
                text = value.decode("utf-8", "replace")
            else:
                others.append([key, value.decode("utf-8", "replace")])
        request.note("shareTarget", target)
        request.note("shareText", text)
        request.note("imageDigest", hashlib.sha256(image).hexdigest() if image else "")
        request.note("imageSize", len(image))
        request.note("shareFields", others)
        return dict((k, v) for k, v in others)

    def scripted_answer(request, target, success):
        scripted = next_outcome(target)
        outcome = scripted["outcome"]
        request.note("outcome", outcome)
        if outcome == "success":
            return _answer({"outcome": "success", **success})
        return _answer({"outcome": outcome, "code": scripted.get("code", 2 if outcome == "refused" else 0),
                        "reason": scripted.get("reason", outcome)})

    @web.route("outsideLogin", "facebook/dialog/share")
    def facebook_dialog(request):
        # the dialog's link is a text field here, its picture a URL text
        record(request, "facebookDialog", bytes_keys=())
        return scripted_answer(request, "facebookDialog", {"completionGesture": "post"})

    @web.route("outsideLogin", "facebook/sheet/share")
    def facebook_sheet(request):
        record(request, "facebookSheet")
        return scripted_answer(request, "facebookSheet", {})

    @web.route("outsideLogin", "facebook/graph/*")
    def facebook_graph(request):
        record(request, "facebookGraph")
        return scripted_answer(request, "facebookGraph", {"id": str(secrets.randbelow(10 ** 15))})

    def twitter_post(request):
        fields = record(request, "twitter")
        known = web.state("outsideLogin").get("tokens", {}).get(fields.get("oauth_token", ""))
        token_known = bool(known) and known["service"] == "twitter"
        request.note("tokenKnown", token_known)
        if not token_known:
            return _answer({"outcome": "failure", "code": 89, "reason": "Invalid or expired token"})
        return scripted_answer(request, "twitter", {"id_str": str(secrets.randbelow(10 ** 18))})

    web.route("outsideLogin", "twitter/statuses/update", twitter_post)
    web.route("outsideLogin", "twitter/statuses/update_with_media", twitter_post)

    def next_share(args):
        target, outcome = args.get("target"), args.get("outcome", "success")
        if target not in TARGETS:
            raise CommandError(f"target must be one of {list(TARGETS)}")
        if outcome not in OUTCOMES:
            raise CommandError(f"outcome must be one of {list(OUTCOMES)}")
        entry = {"outcome": outcome}
        for key in ("code", "reason"):
            if key in args:
                entry[key] = args[key]
        queue = state().setdefault("next", {}).setdefault(target, [])
        queue.append(entry)
        return {"queued": len(queue)}

    web.control("shareNext", next_share)
