"""Payment service: pay state, purchase checks, store receipts and card-payment orders, under
the role "payment". Form posts; answers are UTF-8 JSON (the order: an XML document).
Accepted store receipts and card payments credit the buyer's account (peers/accounts.py):
a store product its points (the "==<points>Zu" of its description), a card payment a
thousand Zu a yuan; the ledger keeps the money paid (the product's price, the card
payment's yuan); the push server then tells the buyer's client the gain.

Signatures ("sign", lower-case hex MD5 of the listed fields joined, then a salt;
web.settings "payASalt" / "payBSalt"); every record carries "expectedSign" and
"signatureValid":
  getPayState.php          user_id, mac, clientid                + salt A
  getPayReady.php          user_id, mac, clientid, product_id    + salt A
  iospayNew.php            userid, "12", "card"                  + salt A
  payeco/payecodetail.php  user_id, money, time, "12", "payeco"  + salt B

getPayState.php   -> {"list": [product ids that may be bought now]}; control payableProducts
                     {"list": [...]} (default: every product of the store); a bad sign gives
                     an empty list.
getPayReady.php   -> {"reason_type": 0, "reason_content": ""}; a bad sign gives reason_type 1.
iospayNew.php     -> {"transaction_id": as sent, "result": "succ"|"fail", "reason": n,
                      "reason_content": text}. The sign does not cover the receipt, so the
                     receipt itself is checked: unpadded or padded base64 of a receipt the
                     store issued for this transaction. In order: bad sign -> fail 2;
                     receipt not the store's for this transaction -> fail 4; transaction
                     credited already -> fail 8; user id not a positive number -> fail 10;
                     else it is credited once -> succ. Records add "receiptValid" and
                     "expectedReceipt" (the issued receipt as unpadded base64, "" when the
                     store issued none). control payCredits -> {"credits": [{transaction_id,
                     user_id, product_id, hallid}]}
payeco/payecodetail.php -> <order><id/><user/><money/><time/></order>; a bad sign gives
                     <order><error>sign</error></order>.
payeco/pay.php    the card-payment plug-in's request (form: order, mode, action "pay" or
                     "cancel", card) -> the result document (UTF-8 XML)
                     <response><respCode/><respDesc/></response>: cancel -> 0003 "用户取消支付";
                     an order that is not one of ours (no <id>, or an <error>) -> 0030
                     "订单无效"; mode other than "01" -> 0031 "交易模式错误"; else the next
                     queued outcome (control cardResults {"results": ["success"|"failure"|
                     "cancel"|"noDesc", ...]}) or "success": 0000 "支付成功", 0051 "余额不足",
                     0003 "用户取消支付", or 0000 without respDesc. Recorded with "orderValid"
                     and "outcome"; control cardPayments -> {"payments": [{order, card}]}.
Other answers (fail reasons, other results, non-JSON, 500, stalls) come from /web/script.
"""
import base64
import binascii
import json
import re
import threading
from xml.etree import ElementTree
from xml.sax.saxutils import escape

from ..web import md5_hex, text_response
from . import store

CLIENT_ID = "12"
_credit_lock = threading.Lock()


def _answer(value):
    return text_response(json.dumps(value, ensure_ascii=False), charset="utf-8", kind="json")


def _signed(web, request, values, salt_key):
    expected = md5_hex("".join(values) + str(web.settings.get(salt_key, "")))
    request.note("expectedSign", expected)
    valid = request.arg("sign", "") == expected
    request.note("signatureValid", valid)
    return valid


def _decode_receipt(text):
    text = text.strip()
    try:
        return base64.b64decode(text + "=" * (-len(text) % 4), validate=True)
    except (binascii.Error, ValueError):
        return None


ZU_PER_YUAN = 1000


def credit(web, user_id, amount, why, paid):
    """Credits the account `amount` Zu bought for `paid` fen and has the push server tell the
    client the gain."""
    if web.book.credit(user_id, amount, why, paid) is None:
        return
    push = getattr(web, "siblings", {}).get("push")
    if push is not None:
        push.notify_gain(user_id, amount)


def _product(web, product_id):
    for product in web.state("store").get("products", store.DEFAULT_PRODUCTS):
        if product.get("identifier") == product_id:
            return product
    return {}


def product_points(web, product_id):
    match = re.search(r"==(\d+)", str(_product(web, product_id).get("description", "")))
    return int(match.group(1)) if match else 0


def product_price_fen(web, product_id):
    """The product's price ("12", "6.5", "0.99" yuan) in fen; 0 for a price of another form."""
    match = re.fullmatch(r"([0-9]{1,6})(?:\.([0-9]{1,2}))?", str(_product(web, product_id).get("price", "")).strip())
    return int(match.group(1)) * 100 + int((match.group(2) or "0").ljust(2, "0")) if match else 0


def register(web):
    web.role("payment")

    def state():
        pay = web.state("pay")
        pay.setdefault("credits", [])
        return pay

    @web.route("payment", "getPayState.php")
    def pay_state(request):
        valid = _signed(web, request, [request.arg("user_id", ""), request.arg("mac", ""), CLIENT_ID], "payASalt")
        payable = state().get("payable")
        if payable is None:
            payable = [p["identifier"] for p in web.state("store").get("products", store.DEFAULT_PRODUCTS)]
        return _answer({"list": list(payable) if valid else []})

    @web.route("payment", "getPayReady.php")
    def pay_ready(request):
        valid = _signed(web, request, [request.arg("user_id", ""), request.arg("mac", ""), CLIENT_ID,
                                       request.arg("product_id", "")], "payASalt")
        if not valid:
            return _answer({"reason_type": 1, "reason_content": "签名错误"})
        return _answer({"reason_type": 0, "reason_content": ""})

    @web.route("payment", "iospayNew.php")
    def receipt(request):
        transaction_id = request.arg("transaction_id", "")
        user_id = request.arg("userid", "")
        valid = _signed(web, request, [user_id, CLIENT_ID, "card"], "payASalt")
        issued = store.issued_receipt(web, transaction_id)
        request.note("expectedReceipt", base64.b64encode(issued).decode().rstrip("=") if issued else "")
        data = _decode_receipt(request.arg("receipt", ""))
        payload = store.verify_receipt(data) if data is not None else None
        receipt_valid = payload is not None and payload.get("transaction_id") == transaction_id
        request.note("receiptValid", receipt_valid)

        def reply(result, reason=0, content=""):
            return _answer({"transaction_id": transaction_id, "result": result, "reason": reason,
                            "reason_content": content})

        if not valid:
            return reply("fail", 2, "签名错误")
        if not receipt_valid:
            return reply("fail", 4, "无效的收据")
        if not re.fullmatch(r"[0-9]{1,19}", user_id) or int(user_id) <= 0:
            return reply("fail", 10, "用户不存在")
        with _credit_lock:
            credits = state()["credits"]
            if any(c["transaction_id"] == transaction_id for c in credits):
                return reply("fail", 8, "订单已处理")
            credits.append({"transaction_id": transaction_id, "user_id": user_id,
                            "product_id": payload.get("product_id", ""), "hallid": request.arg("hallid", "")})
        product_id = payload.get("product_id", "")
        credit(web, int(user_id), product_points(web, product_id), "store " + transaction_id,
               product_price_fen(web, product_id))
        return reply("succ")

    @web.route("payment", "payeco/payecodetail.php")
    def order(request):
        user, money, when = request.arg("user_id", ""), request.arg("money", ""), request.arg("time", "")
        if not _signed(web, request, [user, money, when, CLIENT_ID, "payeco"], "payBSalt"):
            return text_response("<order><error>sign</error></order>", charset="utf-8", kind="xml")
        number = md5_hex(user + money + when)[:16]
        return text_response(f"<order><id>{number}</id><user>{escape(user)}</user><money>{escape(money)}</money>"
                             f"<time>{escape(when)}</time></order>", charset="utf-8", kind="xml")

    def card_result(code, description=None):
        desc = "" if description is None else f"<respDesc>{escape(description)}</respDesc>"
        return text_response(f"<response><respCode>{code}</respCode>{desc}</response>", charset="utf-8",
                             kind="xml")

    @web.route("payment", "payeco/pay.php")
    def card_payment(request):
        order_text = request.arg("order", "")
        try:
            order = ElementTree.fromstring(order_text.encode("utf-8"))
            order_valid = order.find("id") is not None and order.find("error") is None
        except ElementTree.ParseError:
            order_valid = False
        request.note("orderValid", order_valid)
        if request.arg("action", "pay") == "cancel":
            request.note("outcome", "cancel")
            return card_result("0003", "用户取消支付")
        if not order_valid:
            request.note("outcome", "badOrder")
            return card_result("0030", "订单无效")
        if request.arg("mode", "") != "01":
            request.note("outcome", "badMode")
            return card_result("0031", "交易模式错误")
        with _credit_lock:
            queued = state().setdefault("card_results", [])
            outcome = queued.pop(0) if queued else "success"
            if outcome == "success":
                state().setdefault("card_payments", []).append({"order": order.findtext("id"),
                                                                "card": request.arg("card", "")})
                paid = order.findtext("id") not in state().setdefault("card_paid", set())
                state()["card_paid"].add(order.findtext("id"))
        if outcome == "success" and paid:
            money, user = (order.findtext("money") or "").strip(), (order.findtext("user") or "").strip()
            # ASCII digits only (int() takes other digits too); the Zu of the yuan fit 32 bits
            if re.fullmatch(r"[0-9]{1,6}", money) and re.fullmatch(r"[0-9]{1,19}", user):
                credit(web, int(user), int(money) * ZU_PER_YUAN, "card " + order.findtext("id"), int(money) * 100)
        request.note("outcome", outcome)
        if outcome == "failure":
            return card_result("0051", "余额不足")
        if outcome == "cancel":
            return card_result("0003", "用户取消支付")
        if outcome == "noDesc":
            return card_result("0000")
        return card_result("0000", "支付成功")

    def set_card_results(args):
        state()["card_results"] = [str(result) for result in args.get("results", [])]
        return {"ok": True}

    web.control("cardResults", set_card_results)
    web.control("cardPayments", lambda _args: {"payments": list(state().get("card_payments", []))})

    def set_payable(args):
        state()["payable"] = list(args.get("list", []))
        return {"ok": True}

    web.control("payableProducts", set_payable)
    web.control("payCredits", lambda _args: {"credits": list(state()["credits"])})
