/*
 * Turns a tree of values and Codable items into versioned JSON text and back, and keeps the table
 * of factories that recreates items from their class tags. Encoding and decoding are mutually
 * recursive with the items: encodeValue gives an item a coder bound to its own "fields" object,
 * the item's encodeWithCoder calls back into the coder, and decoding mirrors this through
 * initWithCoder. A class must be registered before an archive holding it is decoded. While
 * writing, one Context is shared by the nested coders to track depth and cycles; while reading, a
 * depth number is passed down instead. Damage inside the tree costs the value concerned, whereas a
 * bad header rejects the whole archive.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <mutex>

namespace foundation {

namespace {

using Json = nlohmann::ordered_json;

// The reader compares both header values exactly, so changing either one makes archives already on
// disk unreadable.
constexpr const char* kFormat = "lumora-archive";
constexpr int kVersion = 1;
// Deeper trees are cut (nil) on writing and reading: a defence against cycles and
// hostile files, far beyond what the model nests.
constexpr int kMaxDepth = 64;

// Created on the first call, so registrations run by static initialisers of other source files
// find it ready whatever their order. It is never destroyed, so it also stays usable while the
// program exits.
std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Hold registryMutex while using the map. The transparent std::less<> lets find() take a
// string_view without building a string.
std::map<std::string, ClassRegistry::Factory, std::less<>>& registry() {
    static auto* factories = new std::map<std::string, ClassRegistry::Factory, std::less<>>;
    return *factories;
}

// The size test keeps a larger object that merely contains the key from being taken for a wrapper.
bool isSingleKeyObject(const Json& json, const char* key) { return json.size() == 1 && json.contains(key); }

// Values that do not fit give 0 rather than the nearest limit, unlike the readers in Json.cpp. The
// unsigned test must come first because is_number_integer() is true for unsigned numbers as well.
int64_t integerOf(const Json& json) {
    if (json.is_boolean()) return json.get<bool>() ? 1 : 0;
    if (json.is_number_unsigned()) {
        uint64_t value = json.get<uint64_t>();
        return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(value);
    }
    if (json.is_number_integer()) return json.get<int64_t>();
    if (json.is_number_float()) {
        double value = json.get<double>();
        // The bound is 2^63, which no int64_t can hold, hence `>=` above; -2^63 itself fits, hence
        // `<` below. Casting anything outside would be undefined.
        if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18) return 0;
        return static_cast<int64_t>(value);
    }
    return 0;
}

// The value of a boolean, number or string; nothing for other kinds.
std::optional<ArchiveValue> scalarOf(const Json& json) {
    switch (json.type()) {
    case Json::value_t::boolean:
        return ArchiveValue(json.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return ArchiveValue(integerOf(json));
    case Json::value_t::number_float:
        return ArchiveValue(json.get<double>());
    case Json::value_t::string:
        return ArchiveValue(json.get<std::string>());
    default:
        return std::nullopt;
    }
}

}  // namespace

// ---- registry ----

bool ClassRegistry::add(std::string classTag, Factory factory) {
    std::lock_guard<std::mutex> lock(registryMutex());
    // A tag registered twice keeps the later factory. The constant true result gives the
    // registration macro something to initialise its static with.
    registry()[std::move(classTag)] = std::move(factory);
    return true;
}

std::shared_ptr<Codable> ClassRegistry::make(std::string_view classTag) {
    // The factory is copied under the lock and called after its release. A factory that used the
    // registry itself would otherwise lock the same non-recursive mutex twice, and a concurrent
    // add() could replace the function while it runs.
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto found = registry().find(classTag);
        if (found == registry().end()) return nullptr;
        factory = found->second;
    }
    return factory ? factory() : nullptr;
}

// ---- values ----

ArchiveValue ArchiveValue::fromJson(const Json& json) {
    // Reads plain JSON, where "$data", "$dict" and "$class" have no special meaning: {"$dict": {}}
    // becomes a dictionary with one entry, not an empty one. decodeValue is the reader for
    // archives.
    if (auto scalar = scalarOf(json)) return std::move(*scalar);
    switch (json.type()) {
    case Json::value_t::binary:
        return ArchiveValue(Data(json.get_binary().begin(), json.get_binary().end()));
    case Json::value_t::array: {
        Array array;
        array.reserve(json.size());
        for (const auto& item : json) array.push_back(fromJson(item));
        return ArchiveValue(std::move(array));
    }
    case Json::value_t::object: {
        Dictionary dictionary;
        dictionary.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it) dictionary.emplace_back(it.key(), fromJson(it.value()));
        return ArchiveValue(std::move(dictionary));
    }
    default:
        return ArchiveValue();
    }
}

Json ArchiveValue::toJson() const {
    return std::visit(
        [](const auto& value) -> Json {
            using T = std::decay_t<decltype(value)>;
            // Nil and items share the null result, so an item does not survive a round trip
            // through toJson() and fromJson().
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, Object>) {
                return Json();
            } else if constexpr (std::is_same_v<T, Data>) {
                return Json::binary(value);
            } else if constexpr (std::is_same_v<T, Array>) {
                Json out = Json::array();
                for (const auto& item : value) out.push_back(item.toJson());
                return out;
            } else if constexpr (std::is_same_v<T, Dictionary>) {
                Json out = Json::object();
                // A Dictionary is a list of pairs and may repeat a key. Assignment keeps the first
                // position and the last value, so a=1, b=2, a=3 becomes {"a":3,"b":2}.
                for (const auto& [key, item] : value) out[key] = item.toJson();
                return out;
            } else {
                return Json(value);
            }
        },
        value_);
}

int64_t ArchiveValue::integerValue() const {
    if (auto v = std::get_if<int64_t>(&value_)) return *v;
    if (auto v = std::get_if<bool>(&value_)) return *v ? 1 : 0;
    // Uses the range rules of integerOf: 2.9 gives 2, while NaN, infinities and values beyond 64
    // bits give 0.
    if (auto v = std::get_if<double>(&value_)) return integerOf(Json(*v));
    return 0;
}

double ArchiveValue::doubleValue() const {
    if (auto v = std::get_if<double>(&value_)) return *v;
    if (auto v = std::get_if<int64_t>(&value_)) return static_cast<double>(*v);
    if (auto v = std::get_if<bool>(&value_)) return *v ? 1 : 0;
    return 0;
}

bool ArchiveValue::boolValue() const {
    if (auto v = std::get_if<bool>(&value_)) return *v;
    if (auto v = std::get_if<int64_t>(&value_)) return *v != 0;
    if (auto v = std::get_if<double>(&value_)) return *v != 0;
    return false;
}

// Returns the first match when a key is repeated. The pointer leads into this value and holds only
// while the dictionary is unchanged.
const ArchiveValue* ArchiveValue::find(std::string_view key) const {
    const Dictionary* entries = dictionary();
    if (!entries) return nullptr;
    for (const auto& [name, value] : *entries) {
        if (name == key) return &value;
    }
    return nullptr;
}

// ---- encoding ----

struct KeyedArchiver::Context {
    // Arrays and dictionaries push nullptr, so the size counts every open level while only items
    // can match in the cycle search.
    std::vector<const Codable*> encoding;  // items being written, outermost first
};

// Scalars and data are written before the depth check, so they still appear inside the deepest
// permitted container. Each container or item pushes one entry before visiting its contents and
// pops it afterwards; without that pairing, siblings would count as nested.
Json KeyedArchiver::encodeValue(Context& context, const ArchiveValue& value) {
    if (value.isNil()) return Json();
    if (value.isBool()) return Json(value.boolValue());
    if (value.isInteger()) return Json(value.integerValue());
    if (value.isDouble()) {
        double number = value.doubleValue();
        // JSON has no NaN or infinity, so these become null, which decodeDoubleForKey reads back
        // as 0.
        return std::isfinite(number) ? Json(number) : Json();
    }
    if (const std::string* text = value.string()) return Json(*text);
    if (const ArchiveValue::Data* data = value.data()) return Json{{"$data", hexEncode(*data)}};

    // With 64 levels open, a further array, dictionary or item becomes nil. decodeValue applies
    // the same limit, starting from 0 at the root, so whatever is written here is not cut for
    // depth on reading.
    if (context.encoding.size() >= static_cast<size_t>(kMaxDepth)) {
        logLine("KeyedArchiver: value nested deeper than %d levels written as nil", kMaxDepth);
        return Json();
    }
    if (const ArchiveValue::Array* array = value.array()) {
        Json out = Json::array();
        context.encoding.push_back(nullptr);
        for (const auto& item : *array) out.push_back(encodeValue(context, item));
        context.encoding.pop_back();
        return out;
    }
    if (const ArchiveValue::Dictionary* dictionary = value.dictionary()) {
        Json entries = Json::object();
        context.encoding.push_back(nullptr);
        for (const auto& [key, item] : *dictionary) entries[key] = encodeValue(context, item);
        context.encoding.pop_back();
        // The wrapper keeps the dictionary's own keys apart from the format's: one holding just
        // the key "$data" is written as {"$dict": {"$data": ...}} and is not read back as bytes.
        return Json{{"$dict", std::move(entries)}};
    }
    // Only an item can be left here. The pointer is not null, since ArchiveValue's constructor
    // stores nil for a null one.
    ArchiveValue::Object object = value.object();
    // Only items still being written are searched. A child that points to its parent gets nil for
    // that reference, while two siblings sharing one item each write it in full.
    if (std::find(context.encoding.begin(), context.encoding.end(), object.get()) != context.encoding.end()) {
        logLine("KeyedArchiver: %s refers back to itself; the reference is written as nil", object->className());
        return Json();
    }
    Json fields = Json::object();
    // Pushed before encodeWithCoder, because the item's encodeObject calls re-enter encodeValue
    // with this same context and must see it as open. The coder refers to the local `fields`, so
    // an item must not keep it after the call.
    context.encoding.push_back(object.get());
    KeyedArchiver coder(context, fields);
    object->encodeWithCoder(coder);
    context.encoding.pop_back();
    Json out = Json::object();
    out["$class"] = object->className();
    out["fields"] = std::move(fields);
    return out;
}

// Encoding a second value under the same key replaces the first, here and in the other encode
// methods.
void KeyedArchiver::encodeInt32(int32_t value, std::string_view key) { fields_[std::string(key)] = value; }
void KeyedArchiver::encodeInt64(int64_t value, std::string_view key) { fields_[std::string(key)] = value; }
void KeyedArchiver::encodeBool(bool value, std::string_view key) { fields_[std::string(key)] = value; }
void KeyedArchiver::encodeDouble(double value, std::string_view key) {
    fields_[std::string(key)] = std::isfinite(value) ? Json(value) : Json();
}
void KeyedArchiver::encodeObject(const ArchiveValue& value, std::string_view key) {
    // Passing on the shared context makes depth and cycle checks span nested items instead of
    // starting afresh in each.
    fields_[std::string(key)] = encodeValue(context_, value);
}

// The context belongs to this one call, so an exception from an item leaves no half-popped stack
// for a later archive. Ill-formed UTF-8 is replaced during the dump instead of throwing.
std::string KeyedArchiver::archivedData(const ArchiveValue& root) {
    Context context;
    Json document = Json::object();
    document["format"] = kFormat;
    document["version"] = kVersion;
    document["root"] = encodeValue(context, root);
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool KeyedArchiver::archiveRootObject(const ArchiveValue& root, const std::filesystem::path& file, unsigned mode) {
    std::string bytes;
    // The whole text is built before the file is touched, so an encoding failure leaves an
    // existing archive as it was. Only exceptions derived from std::exception become false; others
    // pass to the caller.
    try {
        bytes = archivedData(root);
    } catch (const std::exception& error) {
        logLine("KeyedArchiver: cannot encode %s: %s", file.c_str(), error.what());
        return false;
    }
    std::string error;
    if (!writeFileAtomically(file, bytes, mode, &error)) {
        logLine("KeyedArchiver: %s", error.c_str());
        return false;
    }
    return true;
}

// ---- decoding ----

ArchiveValue KeyedUnarchiver::decodeValue(const Json& json, int depth) {
    // The order mirrors encodeValue: scalars need no depth check, null is settled next, and only
    // arrays and objects count as levels. An object is then tried as data, as a dictionary and
    // last as a tagged item.
    if (auto scalar = scalarOf(json)) return std::move(*scalar);
    if (!json.is_array() && !json.is_object()) return ArchiveValue();
    if (depth >= kMaxDepth) {
        logLine("KeyedUnarchiver: value nested deeper than %d levels read as nil", kMaxDepth);
        return ArchiveValue();
    }
    if (json.is_array()) {
        ArchiveValue::Array array;
        array.reserve(json.size());
        for (const auto& item : json) array.push_back(decodeValue(item, depth + 1));
        return ArchiveValue(std::move(array));
    }
    if (isSingleKeyObject(json, "$data")) {
        const Json& hex = json["$data"];
        if (hex.is_string()) {
            // Text that hexDecode rejects falls through to the log line below, as does a value
            // that is not a text.
            if (auto bytes = hexDecode(hex.get_ref<const std::string&>())) return ArchiveValue(std::move(*bytes));
        }
        logLine("KeyedUnarchiver: malformed data value read as nil");
        return ArchiveValue();
    }
    if (isSingleKeyObject(json, "$dict")) {
        const Json& entries = json["$dict"];
        if (!entries.is_object()) {
            logLine("KeyedUnarchiver: malformed dictionary read as nil");
            return ArchiveValue();
        }
        ArchiveValue::Dictionary dictionary;
        dictionary.reserve(entries.size());
        for (auto it = entries.begin(); it != entries.end(); ++it)
            dictionary.emplace_back(it.key(), decodeValue(it.value(), depth + 1));
        return ArchiveValue(std::move(dictionary));
    }
    // Both parts are looked up by name, so their order does not matter and additional keys are
    // ignored.
    auto tag = json.find("$class");
    auto fields = json.find("fields");
    if (tag == json.end() || !tag->is_string() || fields == json.end() || !fields->is_object()) {
        logLine("KeyedUnarchiver: object without a class tag read as nil");
        return ArchiveValue();
    }
    const std::string& className = tag->get_ref<const std::string&>();
    std::shared_ptr<Codable> object = ClassRegistry::make(className);
    // Only this item becomes nil; an array holding it keeps the position, so later entries do not
    // shift.
    if (!object) {
        logLine("KeyedUnarchiver: unknown class \"%s\" read as nil", className.c_str());
        return ArchiveValue();
    }
    // Catching here confines a failing initWithCoder to its own item: the partly filled object is
    // dropped and decoding goes on with its neighbours. The coder refers to the parsed document,
    // so the item must copy what it needs before returning.
    try {
        KeyedUnarchiver coder(*fields, depth + 1);
        object->initWithCoder(coder);
    } catch (const std::exception& error) {
        logLine("KeyedUnarchiver: %s could not be decoded (%s); read as nil", className.c_str(), error.what());
        return ArchiveValue();
    } catch (...) {
        logLine("KeyedUnarchiver: %s could not be decoded; read as nil", className.c_str());
        return ArchiveValue();
    }
    return ArchiveValue(std::move(object));
}

// A null pointer means the key is absent; a key stored as null gives a pointer to a JSON null.
// containsValueForKey treats both as missing.
const Json* KeyedUnarchiver::field(std::string_view key) const {
    auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : &*found;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
    const Json* value = field(key);
    return value != nullptr && !value->is_null();
}

int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) const {
    const Json* value = field(key);
    if (!value) return 0;
    // Read at 64 bits first so that a large value is noticed instead of wrapped: 3000000000 gives
    // 0 and a log line, not a negative number.
    int64_t wide = integerOf(*value);
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        // The key is a string_view without a guaranteed terminating NUL, so its length is passed
        // along.
        logLine("KeyedUnarchiver: value of \"%.*s\" out of 32-bit range read as 0", static_cast<int>(key.size()),
                key.data());
        return 0;
    }
    return static_cast<int32_t>(wide);
}

int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) const {
    const Json* value = field(key);
    return value ? integerOf(*value) : 0;
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
    const Json* value = field(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // Tested as a real number, since integerOf would cut 0.5 to 0 and make it false.
    if (value->is_number_float()) return value->get<double>() != 0;
    return integerOf(*value) != 0;
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) const {
    const Json* value = field(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number()) return value->get<double>();
    return 0;
}

ArchiveValue KeyedUnarchiver::decodeObjectForKey(std::string_view key) const {
    const Json* value = field(key);
    // depth_ is already the level of this item's field values, so the limit counts through nested
    // items.
    return value ? decodeValue(*value, depth_) : ArchiveValue();
}

std::optional<std::string> KeyedUnarchiver::decodeStringForKey(std::string_view key) const {
    const Json* value = field(key);
    // Numbers are not converted to text. An empty string stays distinct from a missing one, which
    // gives nullopt.
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<ArchiveValue::Data> KeyedUnarchiver::decodeDataForKey(std::string_view key) const {
    // Goes through decodeObjectForKey so that the "$data" wrapper and its hex text are handled in
    // one place.
    ArchiveValue value = decodeObjectForKey(key);
    if (const ArchiveValue::Data* data = value.data()) return *data;
    return std::nullopt;
}

// A nil result alone does not mean failure, as an archived nil root also gives nil. The reason in
// `error` tells them apart; it is left untouched on success, so pass in an empty string. Damage
// below the root is only logged.
ArchiveValue KeyedUnarchiver::unarchiveObjectWithData(std::string_view bytes, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return ArchiveValue();
    };
    // With exceptions switched off, bad input yields a discarded value, which must be tested
    // before any other access.
    Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return fail("not JSON (truncated or damaged)");
    if (!document.is_object()) return fail("not a JSON object");
    auto format = document.find("format");
    if (format == document.end() || *format != kFormat) return fail("not an archive");
    auto version = document.find("version");
    // The kind is checked as well because JSON numbers compare by value: 1.0 would equal version
    // 1.
    if (version == document.end() || !version->is_number_integer()) return fail("no version");
    if (*version != kVersion) return fail("unsupported version");
    auto root = document.find("root");
    if (root == document.end()) return fail("no root");
    return decodeValue(*root, 0);
}

ArchiveValue KeyedUnarchiver::unarchiveObjectWithFile(const std::filesystem::path& file) {
    std::string bytes, error;
    switch (readWholeFile(file, bytes, &error)) {
    case ReadStatus::Missing:
        return ArchiveValue();
    case ReadStatus::Failed:
        logLine("KeyedUnarchiver: %s", error.c_str());
        return ArchiveValue();
    case ReadStatus::Ok:
        break;
    }
    // The text serves as the failure flag below, so anything left from reading the file must not
    // remain in it.
    error.clear();
    ArchiveValue root = unarchiveObjectWithData(bytes, &error);
    if (!error.empty()) logLine("KeyedUnarchiver: %s is unreadable: %s", file.c_str(), error.c_str());
    return root;
}

}  // namespace foundation
