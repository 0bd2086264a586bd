// Keyed archives of model items: a value tree (numbers, texts, data, arrays, string-keyed
// dictionaries and items) written as versioned JSON with a class tag on every item.
//
// An archivable item implements Codable and registers its class once:
//
//   class LMGiftItem : public foundation::Codable {
//   public:
//       FOUNDATION_CODABLE(LMGiftItem)
//       void encodeWithCoder(foundation::KeyedArchiver& coder) const override {
//           coder.encodeInt64(ID, "ID");
//           coder.encodeObject(name, "name");          // std::optional<std::string> too
//       }
//       void initWithCoder(const foundation::KeyedUnarchiver& coder) override {
//           ID = coder.decodeInt64ForKey("ID");        // missing key: 0
//           name = coder.decodeStringForKey("name");   // missing key: nullopt
//       }
//   };
//   FOUNDATION_REGISTER_CODABLE(LMGiftItem);   // in the .cpp that defines its methods,
//                                              // so the linker keeps the registration
//
//   KeyedArchiver::archiveRootObject(gifts, path);    // std::vector<std::shared_ptr<LMGiftItem>>
//   auto list = KeyedUnarchiver::unarchiveObjectWithFile(path).objectsAs<LMGiftItem>();
//
// Decoding is forgiving: a missing key reads as nil/0/false, unknown keys are ignored,
// an item of an unknown class decodes as nil, and a missing, truncated or otherwise
// unreadable file gives nil (with a log line unless the file is simply missing).
// Items are written by value: an item reached twice is written twice, and a cycle is
// cut (written as nil, with a log line).
//
// File format:
//   {"format": "lumora-archive", "version": 1, "root": <value>}
//   value: null | true | false | <integer> | <real> | "<text>"
//        | {"$data": "<lower-case hex>"}
//        | [<value>, ...]
//        | {"$dict": {"<key>": <value>, ...}}
//        | {"$class": "<class tag>", "fields": {"<key>": <value>, ...}}
#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace foundation {

class KeyedArchiver;
class KeyedUnarchiver;

class Codable {
public:
    virtual ~Codable() = default;
    // The class tag written into archives; FOUNDATION_CODABLE defines it.
    virtual const char* className() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    // Called on a default-constructed item.
    virtual void initWithCoder(const KeyedUnarchiver& coder) = 0;
};

// Class tag -> factory of default-constructed items.
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Codable>()>;
    static bool add(std::string classTag, Factory factory);
    template <class T>
    static bool add() {
        return add(T::kClassName, [] { return std::make_shared<T>(); });
    }
    // Null for an unknown tag.
    static std::shared_ptr<Codable> make(std::string_view classTag);
};

#define FOUNDATION_CODABLE(Class)                      \
    static constexpr const char* kClassName = #Class; \
    const char* className() const override { return kClassName; }

#define FOUNDATION_REGISTER_CODABLE(Class) \
    [[maybe_unused]] static const bool foundationCodableRegistered_##Class = ::foundation::ClassRegistry::add<Class>()

class ArchiveValue {
public:
    using Data = std::vector<uint8_t>;
    using Array = std::vector<ArchiveValue>;
    using Dictionary = std::vector<std::pair<std::string, ArchiveValue>>;  // keeps order
    using Object = std::shared_ptr<Codable>;

    ArchiveValue() = default;
    ArchiveValue(std::nullptr_t) {}
    ArchiveValue(bool value) : value_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    ArchiveValue(T value) : value_(static_cast<int64_t>(value)) {}
    ArchiveValue(double value) : value_(value) {}
    ArchiveValue(std::string value) : value_(std::move(value)) {}
    ArchiveValue(std::string_view value) : value_(std::string(value)) {}
    ArchiveValue(const char* value) : value_(std::string(value ? value : "")) {}
    ArchiveValue(Data value) : value_(std::move(value)) {}
    ArchiveValue(Array value) : value_(std::move(value)) {}
    ArchiveValue(Dictionary value) : value_(std::move(value)) {}
    template <std::derived_from<Codable> T>
    ArchiveValue(std::shared_ptr<T> object) {
        if (object) value_ = Object(std::move(object));
    }
    // nullopt is nil.
    template <class T>
    ArchiveValue(const std::optional<T>& value) {
        if (value) *this = ArchiveValue(*value);
    }
    // Lists of items or of plain values.
    template <class T>
    ArchiveValue(const std::vector<T>& list)
        requires(!std::same_as<T, uint8_t> && !std::same_as<T, ArchiveValue>)
    {
        Array array;
        array.reserve(list.size());
        for (const auto& item : list) array.emplace_back(item);
        value_ = std::move(array);
    }

    // Plain JSON (a parsed reply, say) and back; items become null in toJson().
    static ArchiveValue fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    bool isNil() const { return std::holds_alternative<std::monostate>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(value_); }
    bool isDouble() const { return std::holds_alternative<double>(value_); }
    bool isString() const { return std::holds_alternative<std::string>(value_); }
    bool isData() const { return std::holds_alternative<Data>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }

    // Null when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const Data* data() const { return std::get_if<Data>(&value_); }
    const Array* array() const { return std::get_if<Array>(&value_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }
    Object object() const {
        auto found = std::get_if<Object>(&value_);
        return found ? *found : nullptr;
    }
    // Numbers and booleans convert; anything else is 0/false.
    int64_t integerValue() const;
    double doubleValue() const;
    bool boolValue() const;

    // Dictionary entry, or null.
    const ArchiveValue* find(std::string_view key) const;

    template <class T>
    std::shared_ptr<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object());
    }
    // The items of class T of an array, in order; other entries are skipped.
    template <class T>
    std::vector<std::shared_ptr<T>> objectsAs() const {
        std::vector<std::shared_ptr<T>> out;
        if (const Array* items = array()) {
            for (const auto& item : *items) {
                if (auto typed = item.objectAs<T>()) out.push_back(std::move(typed));
            }
        }
        return out;
    }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Array, Dictionary, Object> value_;
};

class KeyedArchiver {
public:
    void encodeInt32(int32_t value, std::string_view key);
    void encodeInt64(int64_t value, std::string_view key);
    void encodeInt(int value, std::string_view key) { encodeInt32(value, key); }
    void encodeBool(bool value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeFloat(float value, std::string_view key) { encodeDouble(value, key); }
    void encodeObject(const ArchiveValue& value, std::string_view key);

    // The archive of `root` (the file's bytes).
    static std::string archivedData(const ArchiveValue& root);
    // Writes the archive atomically; `mode` 0600 for archives holding secrets.
    static bool archiveRootObject(const ArchiveValue& root, const std::filesystem::path& file, unsigned mode = 0644);

private:
    struct Context;
    KeyedArchiver(Context& context, nlohmann::ordered_json& fields) : context_(context), fields_(fields) {}
    static nlohmann::ordered_json encodeValue(Context& context, const ArchiveValue& value);

    Context& context_;
    nlohmann::ordered_json& fields_;
};

class KeyedUnarchiver {
public:
    bool containsValueForKey(std::string_view key) const;
    // Missing keys and values of another kind read as 0/false; integers out of range 0.
    int32_t decodeInt32ForKey(std::string_view key) const;
    int64_t decodeInt64ForKey(std::string_view key) const;
    int decodeIntForKey(std::string_view key) const { return decodeInt32ForKey(key); }
    bool decodeBoolForKey(std::string_view key) const;
    double decodeDoubleForKey(std::string_view key) const;
    float decodeFloatForKey(std::string_view key) const { return static_cast<float>(decodeDoubleForKey(key)); }
    // Missing key: nil.
    ArchiveValue decodeObjectForKey(std::string_view key) const;
    std::optional<std::string> decodeStringForKey(std::string_view key) const;
    std::optional<ArchiveValue::Data> decodeDataForKey(std::string_view key) const;
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) const {
        return decodeObjectForKey(key).objectAs<T>();
    }
    template <class T>
    std::vector<std::shared_ptr<T>> decodeArrayOfClass(std::string_view key) const {
        return decodeObjectForKey(key).objectsAs<T>();
    }

    // Nil and the reason when the bytes are no archive.
    static ArchiveValue unarchiveObjectWithData(std::string_view bytes, std::string* error = nullptr);
    // Nil when the file is missing; nil with a log line when it cannot be read.
    static ArchiveValue unarchiveObjectWithFile(const std::filesystem::path& file);

private:
    KeyedUnarchiver(const nlohmann::ordered_json& fields, int depth) : fields_(fields), depth_(depth) {}
    const nlohmann::ordered_json* field(std::string_view key) const;
    static ArchiveValue decodeValue(const nlohmann::ordered_json& json, int depth);

    const nlohmann::ordered_json& fields_;
    int depth_;
};

}  // namespace foundation
