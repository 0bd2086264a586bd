#include "platform/foundation/Localization.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

namespace foundation {

Localization& Localization::shared() {
    static Localization localization;
    return localization;
}

ChineseScript Localization::scriptForLanguage(std::string_view code) {
    for (std::string_view traditional : {"zh-Hant", "zh-TW", "zh-HK", "zh-MO", "zh_TW", "zh_HK", "zh_MO"}) {
        if (code.substr(0, traditional.size()) == traditional) return ChineseScript::Traditional;
    }
    return ChineseScript::Simplified;
}

std::vector<std::string> Localization::preferredLanguages() {
    UserDefaults::Json languages = UserDefaults::standard().objectForKey("AppleLanguages");
    if (languages.is_array() && !languages.empty()) {
        std::vector<std::string> out;
        for (const auto& language : languages) {
            if (language.is_string()) out.push_back(language.get<std::string>());
        }
        if (!out.empty()) return out;
    }
    const char* lang = std::getenv("LANG");
    if (lang != nullptr && scriptForLanguage(lang) == ChineseScript::Traditional) return {"zh-Hant"};
    return {"zh-Hans"};
}

std::string Localization::language() const {
    if (auto chosen = UserDefaults::standard().stringForKey("localizedString"); chosen && !chosen->empty())
        return *chosen;
    return preferredLanguages().front();
}

void Localization::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    tables_.clear();
    current_ = nullptr;
}

const Localization::Table& Localization::tableFor(const std::filesystem::path& file) {
    auto found = tables_.find(file);
    if (found != tables_.end()) return found->second;
    Table& table = tables_[file];
    std::string bytes, error;
    switch (readWholeFile(file, bytes, &error)) {
    case ReadStatus::Missing:
        logLine("Localization: no table %s; using the built-in texts", file.c_str());
        return table;
    case ReadStatus::Failed:
        logLine("Localization: %s", error.c_str());
        return table;
    case ReadStatus::Ok:
        break;
    }
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (!document.is_object()) {
        logLine("Localization: %s is not a JSON object; using the built-in texts", file.c_str());
        return table;
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.value().is_string()) table.emplace(it.key(), it.value().get<std::string>());
    }
    return table;
}

std::string Localization::localizedString(std::string_view key, std::string_view fallback) {
    const uint64_t defaultsGeneration = UserDefaults::generation();
    const uint64_t pathsGeneration = paths::overrideGeneration();
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_ == nullptr || defaultsGeneration != defaultsGeneration_ || pathsGeneration != pathsGeneration_) {
        // Choosing reads the defaults, which must not wait for this lock.
        lock.unlock();
        const char* name = script() == ChineseScript::Traditional ? "zh-Hant.strings" : "zh-Hans.strings";
        std::filesystem::path file = paths::resources() / (std::string(name) + ".json");
        lock.lock();
        current_ = &tableFor(file);
        defaultsGeneration_ = defaultsGeneration;
        pathsGeneration_ = pathsGeneration;
    }
    auto found = current_->find(key);
    return found == current_->end() ? std::string(fallback) : found->second;
}

}  // namespace foundation
