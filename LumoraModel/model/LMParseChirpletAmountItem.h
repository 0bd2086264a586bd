// The microblog login bridge's reply: the account name ("user_id") and password
// ("password") to log in with as an outside account. Both stay nil when absent.
#pragma once

#include "LumoraModel/model/LMBaseItem.h"

#include <optional>
#include <string>

class LMParseChirpletAmountItem : public LMBaseItem {
public:
    explicit LMParseChirpletAmountItem(std::optional<std::string> data) : LMBaseItem(std::move(data)) {}

    std::optional<std::string> userName;
    std::optional<std::string> password;

protected:
    void parserFoundCharacters(const std::string& text) override;
};
