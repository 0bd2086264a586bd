// One message of the push-message server, an XML document of elements with one value
// each: "msg_type" (2 text notice, 4 balance gain; 0 to 5 accepted), "msg_text" (type 2),
// "src_id" and "gain_value" (type 4). The fields are evaluated from the whole document,
// so the order of the elements does not matter; a text in pieces keeps its last piece.
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/model/LMBaseItem.h"

#include <cstdint>
#include <optional>
#include <string>

class LMBaseMPSItem : public LMBaseItem {
public:
    static constexpr int32_t kTextNotice = 2;
    static constexpr int32_t kBalanceGain = 4;

    // initWithData: the document; the fields empty.
    explicit LMBaseMPSItem(std::optional<std::string> data);

    // 0 until a "msg_type" of 0 to 5 is read; another value leaves it.
    LM_ATOMIC_SCALAR(int32_t, mpsType, setMpsType, 0)
    // Type 4: whose balance gains, and by how much.
    LM_ATOMIC_SCALAR(int64_t, userID, setUserID, 0)
    LM_ATOMIC_SCALAR(int64_t, values, setValues, 0)
    // Type 2: the notice text.
    LM_ATOMIC_TEXT(messageText, setMessageText)

protected:
    void parserDidStartElement(const std::string& name, const foundation::Json& attributes) override;
    void parserDidEndElement(const std::string& name) override;
    void parserFoundCharacters(const std::string& text) override;

private:
    // Sets the gated fields from the texts read so far under the type read so far.
    void evaluate();

    int depth_ = 0;
    std::optional<std::string> messageTextRead_;
    std::optional<std::string> sourceIdRead_;
    std::optional<std::string> gainValueRead_;
};
