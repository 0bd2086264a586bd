// Simplified/traditional conversion of texts (LMStringCategory, Chinese scripts).
#include "LumoraModel/model/GbBig5Table.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>
#include <optional>
#include <unordered_map>

namespace LMStringCategory {

namespace {

constexpr char32_t kFirstIdeograph = 0x4E00;
constexpr char32_t kLastIdeograph = 0x9FA5;

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The one BMP character `text` holds, or 0.
char16_t singleUnit(const std::string& text) {
    const std::u16string units = foundation::toUtf16(text);
    return units.size() == 1 && !isSurrogate(units[0]) ? units[0] : 0;
}

uint16_t twoByteCode(const std::string& bytes) {
    if (bytes.size() != 2) return kGbBig5NoCounterpart;
    return static_cast<uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]));
}

std::string codeBytes(uint16_t code) {
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// One ideograph through the table: its GB2312 code to Big5 (or the reverse), decoded.
// The ideograph itself when its code lies outside the table's area or has no counterpart.
char16_t convertIdeograph(char16_t ideograph, bool toTraditional) {
    std::string utf8;
    foundation::appendUtf8(utf8, ideograph);
    const auto source = toTraditional ? foundation::TextEncoding::Gb18030 : foundation::TextEncoding::Big5;
    const auto target = toTraditional ? foundation::TextEncoding::Big5 : foundation::TextEncoding::Gb18030;
    const foundation::ConversionResult encoded = foundation::encodeText(utf8, source);
    if (!encoded.ok()) return ideograph;
    const uint16_t code = toTraditional ? Big5CodeOfGb(twoByteCode(encoded.text)) : GbCodeOfBig5(twoByteCode(encoded.text));
    if (code == kGbBig5NoCounterpart) return ideograph;
    const foundation::ConversionResult decoded = foundation::decodeText(codeBytes(code), target);
    const char16_t converted = decoded.ok() ? singleUnit(decoded.text) : 0;
    return converted != 0 ? converted : ideograph;
}

// The table conversion of every ideograph, worked out once.
struct IdeographMaps {
    std::u16string toTraditional;
    std::u16string toSimplified;
};

const IdeographMaps& ideographMaps() {
    static const IdeographMaps maps = [] {
        IdeographMaps built;
        for (char32_t c = kFirstIdeograph; c <= kLastIdeograph; ++c) {
            built.toTraditional.push_back(convertIdeograph(static_cast<char16_t>(c), true));
            built.toSimplified.push_back(convertIdeograph(static_cast<char16_t>(c), false));
        }
        return built;
    }();
    return maps;
}

// Re-encodes text with each character that `convert` maps replaced (nullopt: the
// character's bytes stay as they stand).
template <class Convert>
std::string mapCharacters(std::string_view text, Convert convert) {
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = foundation::decodeUtf8At(text, offset);
        if (const std::optional<char16_t> mapped = convert(c))
            foundation::appendUtf8(out, *mapped);
        else
            out.append(text.substr(start, offset - start));
    }
    return out;
}

std::string convertWithTable(std::string_view text, bool toTraditional) {
    const std::u16string& map = toTraditional ? ideographMaps().toTraditional : ideographMaps().toSimplified;
    return mapCharacters(text, [&](char32_t c) -> std::optional<char16_t> {
        if (c >= kFirstIdeograph && c <= kLastIdeograph)
            return map[c - kFirstIdeograph];
        return std::nullopt;
    });
}

// Unit -> unit maps of the bundle lists: a unit maps to the unit of the other list at the
// position of its first occurrence, when the other list reaches that far.
struct ListMaps {
    std::shared_ptr<const std::string> gb, big5;
    std::unordered_map<char16_t, char16_t> toTraditional, toSimplified;
};

void addFirstOccurrences(const std::u16string& from, const std::u16string& to,
                         std::unordered_map<char16_t, char16_t>& map) {
    std::unordered_map<char16_t, bool> seen;
    for (std::size_t k = 0; k < from.size(); ++k) {
        if (!seen.emplace(from[k], true).second) continue;  // not the first occurrence
        if (k >= to.size() || isSurrogate(from[k]) || isSurrogate(to[k])) continue;
        map.emplace(from[k], to[k]);
    }
}

std::shared_ptr<const ListMaps> listMaps() {
    static std::mutex mutex;
    static std::shared_ptr<const ListMaps> cached;
    auto services = LMServices::current();
    std::shared_ptr<const std::string> gb = services->string_GB(), big5 = services->string_BIG5();
    if (!gb || !big5) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!cached || cached->gb != gb || cached->big5 != big5) {
        auto maps = std::make_shared<ListMaps>();
        maps->gb = gb;
        maps->big5 = big5;
        const std::u16string gbUnits = foundation::toUtf16(*gb), big5Units = foundation::toUtf16(*big5);
        addFirstOccurrences(gbUnits, big5Units, maps->toTraditional);
        addFirstOccurrences(big5Units, gbUnits, maps->toSimplified);
        cached = std::move(maps);
    }
    return cached;
}

std::string convertWithMaps(std::string_view text, bool toTraditional, const ListMaps* maps) {
    if (text.empty()) return {};
    if (!maps) return std::string(text);
    const auto& map = toTraditional ? maps->toTraditional : maps->toSimplified;
    return mapCharacters(text, [&](char32_t c) -> std::optional<char16_t> {
        auto found = c <= 0xFFFF ? map.find(static_cast<char16_t>(c)) : map.end();
        if (found != map.end())
            return found->second;
        return std::nullopt;
    });
}

std::string convertWithLists(std::string_view text, bool toTraditional) {
    return convertWithMaps(text, toTraditional, listMaps().get());
}

enum class Script { Simplified, Traditional, Unchanged };

Script scriptOfDefaults() {
    const std::optional<std::string> language = foundation::UserDefaults::standard().stringForKey("localizedString");
    if (language == "zh-Hans") return Script::Simplified;
    if (language == "zh-Hant") return Script::Traditional;
    return Script::Unchanged;
}

// The script of the defaults, read again only after a value or the home changed: reading
// the defaults binds them to the home's file, which is many times a text's conversion.
Script chosenScript() {
    struct Chosen {
        std::mutex mutex;
        bool known = false;
        uint64_t defaultsGeneration = 0, pathsGeneration = 0;
        Script script = Script::Unchanged;
    };
    static Chosen chosen;
    const uint64_t defaultsGeneration = foundation::UserDefaults::generation();
    const uint64_t pathsGeneration = foundation::paths::overrideGeneration();
    {
        std::lock_guard<std::mutex> lock(chosen.mutex);
        if (chosen.known && chosen.defaultsGeneration == defaultsGeneration &&
            chosen.pathsGeneration == pathsGeneration)
            return chosen.script;
    }
    const Script script = scriptOfDefaults();  // may rebind the defaults: not under the lock
    std::lock_guard<std::mutex> lock(chosen.mutex);
    chosen.known = true;
    chosen.defaultsGeneration = defaultsGeneration;
    chosen.pathsGeneration = pathsGeneration;
    chosen.script = script;
    return script;
}

// Converts into the script the user chose (convert's flag: to traditional), under the
// services' locale lock; convert must not call out to the services.
template <typename Convert>
std::string inChosenScript(std::string_view text, Convert convert) {
    auto services = LMServices::current();
    std::lock_guard<std::mutex> lock(services->localLock());
    switch (chosenScript()) {
    case Script::Simplified: return convert(text, false);
    case Script::Traditional: return convert(text, true);
    case Script::Unchanged: break;
    }
    return std::string(text);
}

}  // namespace

std::string gbToBig5(std::string_view text) { return convertWithTable(text, true); }
std::string big5ToGb(std::string_view text) { return convertWithTable(text, false); }
std::string gbToBig5EXT(std::string_view text) { return convertWithLists(text, true); }
std::string big5ToGbEXT(std::string_view text) { return convertWithLists(text, false); }

std::string currentAppLocatiString(std::string_view text) { return inChosenScript(text, convertWithTable); }

// The lists come from the services, fetched before the locale lock is taken.
std::string currentAppLocatiStringEXT(std::string_view text) {
    const auto maps = listMaps();
    return inChosenScript(text, [&](std::string_view t, bool toTraditional) {
        return convertWithMaps(t, toTraditional, maps.get());
    });
}

std::string currentAppLocatGBEXT(std::string_view text) {
    const auto maps = listMaps();
    auto services = LMServices::current();
    std::lock_guard<std::mutex> lock(services->localLock());
    return convertWithMaps(text, false, maps.get());
}

}  // namespace LMStringCategory
