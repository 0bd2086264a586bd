// Localised texts of the user interface.
//
// Tables are bundle resources, one per Chinese script:
//   resources/zh-Hans.strings.json   (simplified)
//   resources/zh-Hant.strings.json   (traditional)
// each one JSON object of text keys to texts, e.g. {"PEER_LEVEL_TITLE1": "紫金皇冠"};
// entries that are not texts are ignored. A key missing from the table (or a missing
// or unreadable table) gives the fallback, the Chinese text written at the call site.
//
// The script follows the user default "localizedString" ("zh-Hant", "zh-TW", "zh-HK"
// and "zh-MO" select traditional, anything else simplified); without it, the first
// preferred language.
//
// A lookup is a search of the table in hand: the chosen script and its table are kept
// until the defaults or the home or resource folder change (UserDefaults::generation,
// paths::overrideGeneration), and a table is read once per file. A change of $LANG alone
// takes effect after reload().
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

enum class ChineseScript { Simplified, Traditional };

class Localization {
public:
    static Localization& shared();

    std::string localizedString(std::string_view key, std::string_view fallback);

    // The chosen language code and its script.
    std::string language() const;
    ChineseScript script() const { return scriptForLanguage(language()); }
    static ChineseScript scriptForLanguage(std::string_view code);

    // The user default "AppleLanguages" when it is a list of texts; otherwise one entry
    // from $LANG: "zh-Hant" for zh_TW, zh_HK and zh_MO, else "zh-Hans".
    static std::vector<std::string> preferredLanguages();

    // Forgets loaded tables (they are read again on the next lookup).
    void reload();

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    const Table& tableFor(const std::filesystem::path& file);  // lock held

    std::mutex mutex_;
    std::map<std::filesystem::path, Table> tables_;
    // The table of the script last chosen, and the generations it was chosen under.
    const Table* current_ = nullptr;
    uint64_t defaultsGeneration_ = 0;
    uint64_t pathsGeneration_ = 0;
};

}  // namespace foundation

#define LUMORA_LOCALIZED(key, fallback) ::foundation::Localization::shared().localizedString(key, fallback)
