"""Services behind the platform kits: analytics, the store's install reporter and push
registration.

Analytics          POST /analytics/start, POST /analytics/event (form: appkey, channel,
                   version, device, then policy / event and label) -> "ok"
                   GET  /analytics/config?appkey=..  -> the online configuration (JSON)
                   control analyticsConfig {"values": {...}} replaces the configuration
Install reporter   GET  /install/state?device=..  -> "0" | "1" | "2" (per device, default 0)
                   POST /install/report (device, bundle, version, option, mac, idfa) -> the
                        answer set by installAnswer (default "1")
                   POST /install/mark (device) -> "ok"; the device's state becomes 2
                   control installState {"state": n[, "device": id]} (no device: every one)
                   control installAnswer {"answer": "1"}
Push registration  POST /pushRegistration/register (device, types) -> 32 token bytes,
                        SHA-256 of the device id (web.settings["pushTokenSalt"] first)
                   GET  /pushRegistration/deliveries?device=..  -> JSON array of the payloads
                        queued for the device (or for every device), which leave the queue
                   control pushDeliver {"payload": {...}[, "device": id]}
"""
import hashlib
import json

from ..web import bytes_response, text_response

DEFAULT_CONFIG = {"SHOWENTERROOM": "1", "KUAIYONG_IS_OK": "0", "KUAIYONG_IS_PAY": "0",
                  "CURRENT_PAY_GIFT": "0", "CURRENT_PAY_NUMBER": "0"}


def register(web):
    analytics(web)
    install(web)
    push(web)


def analytics(web):
    web.role("analytics")

    def ok(_request):
        return text_response("ok", charset="utf-8")

    web.route("analytics", "start", ok)
    web.route("analytics", "event", ok)

    @web.route("analytics", "config")
    def config(_request):
        values = web.state("analytics").get("config", DEFAULT_CONFIG)
        return text_response(json.dumps(values, ensure_ascii=False), charset="utf-8", kind="json")

    def set_config(args):
        web.state("analytics")["config"] = dict(args.get("values", {}))
        return {"ok": True}

    web.control("analyticsConfig", set_config)


def install(web):
    web.role("install")

    def states():
        return web.state("install").setdefault("states", {})

    @web.route("install", "state")
    def state(request):
        device = request.arg("device", "")
        value = states().get(device, states().get("*", 0))
        return text_response(str(value), charset="utf-8")

    @web.route("install", "report")
    def report(_request):
        return text_response(str(web.state("install").get("answer", "1")), charset="utf-8")

    @web.route("install", "mark")
    def mark(request):
        states()[request.arg("device", "")] = 2
        return text_response("ok", charset="utf-8")

    def set_state(args):
        states()[args.get("device", "*")] = int(args.get("state", 0))
        return {"ok": True}

    def set_answer(args):
        web.state("install")["answer"] = str(args.get("answer", "1"))
        return {"ok": True}

    web.control("installState", set_state)
    web.control("installAnswer", set_answer)


def push(web):
    web.role("pushRegistration")

    def queue():
        return web.state("push").setdefault("queue", [])

    @web.route("pushRegistration", "register")
    def register_device(request):
        device = request.arg("device", "")
        salt = str(web.settings.get("pushTokenSalt", ""))
        token = hashlib.sha256((salt + device).encode()).digest()
        request.note("token", token.hex())
        return bytes_response(token)

    @web.route("pushRegistration", "deliveries")
    def deliveries(request):
        device = request.arg("device", "")
        pending = queue()
        taken = [entry for entry in pending if entry.get("device") in (None, device)]
        pending[:] = [entry for entry in pending if entry not in taken]
        return text_response(json.dumps([entry["payload"] for entry in taken], ensure_ascii=False),
                             charset="utf-8", kind="json")

    def deliver(args):
        queue().append({"payload": args.get("payload", {}), "device": args.get("device")})
        return {"queued": len(queue())}

    web.control("pushDeliver", deliver)
