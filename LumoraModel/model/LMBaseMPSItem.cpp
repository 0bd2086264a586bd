/*
 * Reads one push message by holding back its raw texts until the message type says which fields
 * they fill. Each known element's text is stored and evaluate() then runs again, so the fields
 * come out right whichever element is first. The nesting depth tells the root's start tag, where
 * texts of an earlier document are dropped.
 */
#include "LumoraModel/model/LMBaseMPSItem.h"

#include "platform/foundation/Text.h"

LMBaseMPSItem::LMBaseMPSItem(std::optional<std::string> data) : LMBaseItem(std::move(data)) {}

void LMBaseMPSItem::parserDidStartElement(const std::string& name, const foundation::Json& attributes) {
    LMBaseItem::parserDidStartElement(name, attributes);
    if (depth_ == 0) {
        // A new document: its own texts only.
        messageTextRead_.reset();
        sourceIdRead_.reset();
        gainValueRead_.reset();
    }
    ++depth_;
}

void LMBaseMPSItem::parserDidEndElement(const std::string& name) {
    LMBaseItem::parserDidEndElement(name);
    if (depth_ > 0) --depth_;
}

void LMBaseMPSItem::parserFoundCharacters(const std::string& text) {
    const std::optional<std::string> element = elementName();
    if (!element) return;
    if (*element == "msg_type") {
        const int type = foundation::intValue(text);
        if (type >= 0 && type <= 5) setMpsType(type);
    } else if (*element == "msg_text") {
        messageTextRead_ = text;
    } else if (*element == "src_id") {
        sourceIdRead_ = text;
    } else if (*element == "gain_value") {
        gainValueRead_ = text;
    } else {
        return;
    }
    // On a fresh item with "src_id" before a "msg_type" of 4, the first call finds type 0 and sets
    // nothing; the second sets userID from the kept text.
    evaluate();
}

void LMBaseMPSItem::evaluate() {
    switch (mpsType()) {
    case kTextNotice:
        if (messageTextRead_) setMessageText(*messageTextRead_);
        break;
    case kBalanceGain:
        if (sourceIdRead_) setUserID(foundation::longLongValue(*sourceIdRead_));
        if (gainValueRead_) setValues(foundation::longLongValue(*gainValueRead_));
        break;
    default:
        break;
    }
}
