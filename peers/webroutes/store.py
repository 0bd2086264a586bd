"""The application store behind the client's store kit: products, purchases and signed
receipts.

Products  POST /store/products (form: "product" once per identifier) -> UTF-8 JSON
          {"products": [{"identifier", "title", "description", "price", "locale"}, ...],
           "invalid": [identifiers the store does not sell]}
          control storeProducts {"products": [...]} replaces the store's products
          (default: DEFAULT_PRODUCTS).
Buy       POST /store/buy (device, product, quantity) -> UTF-8 JSON
          {"state": "purchased"|"restored"|"failed", "transaction_id": "...",
           "receipt": standard base64, "error": "cancelled"|"clientInvalid"|...}
          A product the store does not sell fails with "paymentInvalid"; otherwise the next
          queued outcome is used (control storeOutcomes {"outcomes": [{"state": "failed",
          "error": "cancelled"}, {"state": "purchased", "transactionId": null}, ...]}, a
          null transactionId leaving the identifier out), else a purchase.
          Transaction identifiers are 15 decimal digits (above 2^32).
Receipts  the payload {"transaction_id", "product_id", "device", "purchased"} as UTF-8 JSON,
          then b"." and the HMAC-SHA256 (hex) of the payload under this process's secret.
          verify_receipt(data) gives the payload of a receipt this store issued, else None.
          Issued receipts are kept by transaction identifier (issued_receipt()).
          control storeIssued -> {"transactions": [identifiers]}
"""
import base64
import hashlib
import hmac
import itertools
import json
import os
import time

from ..web import text_response

SECRET = os.urandom(32)
_serial = itertools.count(1)

DEFAULT_PRODUCTS = [
    {"identifier": f"com.Lumora.InAppPurchase.{word}Ext", "title": f"礼包{number}",
     "description": f"应用内购买礼包{number}=={points}Zu", "price": price, "locale": "zh_CN"}
    for number, (word, price, points) in enumerate(
        [("one", "12", "8820"), ("two", "40", "28280"), ("three", "68", "68000"),
         ("four", "148", "148000"), ("five", "248", "182280"), ("six", "648", "498960")], start=1)
]


def sign_receipt(payload):
    body = json.dumps(payload, ensure_ascii=False, sort_keys=True).encode("utf-8")
    return body + b"." + hmac.new(SECRET, body, hashlib.sha256).hexdigest().encode()


def verify_receipt(data):
    """The payload of a receipt this store signed, else None."""
    body, dot, mac = bytes(data).rpartition(b".")
    if not dot or not hmac.compare_digest(hmac.new(SECRET, body, hashlib.sha256).hexdigest().encode(), mac):
        return None
    try:
        payload = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return payload if isinstance(payload, dict) else None


def _state(web):
    state = web.state("store")
    state.setdefault("products", [dict(p) for p in DEFAULT_PRODUCTS])
    state.setdefault("outcomes", [])
    state.setdefault("issued", {})
    return state


def issued_receipt(web, transaction_id):
    """The receipt bytes issued for a transaction, or None."""
    return _state(web)["issued"].get(transaction_id)


def register(web):
    web.role("store")

    def answer(value):
        return text_response(json.dumps(value, ensure_ascii=False), charset="utf-8", kind="json")

    @web.route("store", "products")
    def products(request):
        asked = [value for key, value in request.form + request.query if key == "product"]
        known = {p["identifier"]: p for p in _state(web)["products"]}
        return answer({"products": [known[i] for i in asked if i in known],
                       "invalid": [i for i in asked if i not in known]})

    @web.route("store", "buy")
    def buy(request):
        state = _state(web)
        product = request.arg("product", "")
        if product not in {p["identifier"] for p in state["products"]}:
            return answer({"state": "failed", "error": "paymentInvalid"})
        outcome = state["outcomes"].pop(0) if state["outcomes"] else {"state": "purchased"}
        kind = outcome.get("state", "purchased")
        if kind == "failed":
            return answer({"state": "failed", "error": outcome.get("error", "unknown")})
        transaction_id = f"{100000000000000 + next(_serial) * 7919}"
        receipt = sign_receipt({"transaction_id": transaction_id, "product_id": product,
                                "device": request.arg("device", ""), "purchased": int(time.time())})
        state["issued"][transaction_id] = receipt
        reply = {"state": kind, "receipt": base64.b64encode(receipt).decode()}
        if outcome.get("transactionId", transaction_id) is not None:
            reply["transaction_id"] = transaction_id
        return answer(reply)

    def set_products(args):
        _state(web)["products"] = list(args.get("products", []))
        return {"ok": True}

    def set_outcomes(args):
        _state(web)["outcomes"] = list(args.get("outcomes", []))
        return {"queued": len(_state(web)["outcomes"])}

    web.control("storeProducts", set_products)
    web.control("storeOutcomes", set_outcomes)
    web.control("storeIssued", lambda _args: {"transactions": sorted(_state(web)["issued"])})
