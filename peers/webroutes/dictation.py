"""The dictation service behind the speech-and-input kit.

Recognize   POST /dictation/recognize   form: init (the kit's initialisation text), then the
            recogniser's parameters as the client set them, in order
            -> JSON {"results": [{"<text piece>": confidence, ...}, ...], "code": 0,
                     "description": ""}
            The pieces of a dictionary keep the recogniser's order. The record notes the
            parameters as "parameters" ([[key, value], ...], without init) and the app id
            read from init ("appid=<id>", comma-separated pairs) as "appId".
            The answer is the next queued one, else the default: one dictionary with the
            pieces "你好" and "世界" and code 0.
control dictationAnswer {"results": [...], "code": n, "description": "..."[, "count": k]}
            queues an answer for the next k recognitions (default 1); any of the three
            fields may be left out ([], 0 and "" then).
control dictationClear {} drops queued answers.
"""
import json

from ..web import text_response

DEFAULT_ANSWER = {"results": [{"你好": 96, "世界": 90}], "code": 0, "description": ""}


def app_id_of(init):
    for pair in init.split(","):
        key, _, value = pair.partition("=")
        if key.strip() == "appid":
            return value.strip()
    return ""


def register(web):
    web.role("dictation")

    def queue():
        return web.state("dictation").setdefault("queue", [])

    @web.route("dictation", "recognize")
    def recognize(request):
        init = ""
        parameters = []
        for key, value in request.form:
            if key == "init" and not init:
                init = value
            else:
                parameters.append([key, value])
        request.note("parameters", parameters)
        request.note("appId", app_id_of(init))
        pending = queue()
        if pending:
            entry = pending[0]
            entry["left"] -= 1
            if entry["left"] <= 0:
                pending.pop(0)
            answer = entry["answer"]
        else:
            answer = DEFAULT_ANSWER
        return text_response(json.dumps(answer, ensure_ascii=False), charset="utf-8", kind="json")

    def queue_answer(args):
        answer = {"results": list(args.get("results", [])), "code": int(args.get("code", 0)),
                  "description": str(args.get("description", ""))}
        queue().append({"answer": answer, "left": max(1, int(args.get("count", 1)))})
        return {"queued": len(queue())}

    def clear(_args):
        queue().clear()
        return {"ok": True}

    web.control("dictationAnswer", queue_answer)
    web.control("dictationClear", clear)
