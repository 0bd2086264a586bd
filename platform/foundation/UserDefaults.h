// Persisted settings: typed values by key, kept in one JSON file in the application home
// (Library/Preferences/defaults.json). Secret values (passwords, tokens) are kept apart
// in Library/Preferences/secrets.json. Both are readable by the owner only (mode 0600).
//
// Values live in memory; synchronize() writes what changed (atomically), and so does
// the destructor (for standard(): a normal process exit). A file that cannot be parsed
// is reported with a log line and renamed to "<name>.corrupt-<time>" before the
// settings start empty; a file that cannot be read is never written over.
//
// File format (both files):
//   {"format": "lumora-defaults", "version": 1, "values": {"key": value, ...}}
// Values are JSON; data is {"$data": "<lower-case hex>"} and a date
// {"$date": <seconds since 1970>}. In memory data is an ordered_json binary value.
//
// Readers are lenient as the platform's were: boolForKey is true for true, a non-zero
// number, "YES"/"true" or a text with a non-zero leading number; integerForKey and
// doubleForKey read numbers, booleans and leading numbers of texts; a missing key reads
// as false, 0 or nullopt.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class UserDefaults {
public:
    using Json = nlohmann::ordered_json;
    using Date = std::chrono::system_clock::time_point;

    // The defaults of the current application home (it follows paths::home(), so a test
    // that moves the home gets that home's defaults).
    static UserDefaults& standard();

    UserDefaults(std::filesystem::path file, std::filesystem::path secretsFile);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Null when absent.
    Json objectForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // Texts, and numbers as their decimal text.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<std::vector<uint8_t>> dataForKey(std::string_view key) const;
    std::optional<Json> arrayForKey(std::string_view key) const;
    std::optional<Json> dictionaryForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;

    // Setting null removes the key. A value equal to the stored one (a whole number for a
    // whole number, a fraction for a fraction) changes nothing: the store stays clean.
    void setObject(std::string_view key, Json value);
    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, int64_t value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string value);
    void setData(std::string_view key, std::vector<uint8_t> value);
    void setDate(std::string_view key, Date value);
    void removeObjectForKey(std::string_view key);

    // Writes unsaved changes; false (with a log line) when a file could not be written.
    bool synchronize();

    // Keys kept in the secrets file: every key that isSecretParameterName() calls
    // secret ("Password", "token", ...) and the keys added here.
    void addSecretKey(std::string key);
    bool isSecretKey(std::string_view key) const;

    // A count that every change of a value (of any defaults object) and every rebinding of
    // standard() to another home moves on: what is derived from the defaults and kept may
    // be kept while the count stands still.
    static uint64_t generation();

    // The values of a defaults file's content, or nullopt and the reason.
    static std::optional<Json> parseFile(std::string_view bytes, std::string* error = nullptr);
    static std::string serializeValues(const Json& values);

private:
    struct Store {
        std::filesystem::path file;
        unsigned mode = 0644;
        Json values = Json::object();
        bool dirty = false;
        bool writeBlocked = false;  // the file exists but could not be read
    };

    void bind(std::filesystem::path file, std::filesystem::path secretsFile);  // lock held
    void load(Store& store);                                                  // lock held
    bool save(Store& store);                                                  // lock held
    // Writes a file of the store atomically; false, with a log line, when it could not.
    static bool writeBytes(const std::filesystem::path& file, const std::string& bytes, unsigned mode);
    bool isSecretKeyLocked(std::string_view key) const;
    Store& storeFor(std::string_view key);
    const Store& storeFor(std::string_view key) const;
    const Json* findLocked(std::string_view key) const;

    // Held by whoever writes the files (taken before mutex_): writes keep their order while
    // readers and setters, under mutex_ alone, never wait for the disk.
    std::mutex writeMutex_;
    mutable std::mutex mutex_;
    Store public_;
    Store secret_;
    std::set<std::string, std::less<>> extraSecretKeys_;
};

}  // namespace foundation
