/*
 * Holds settings as JSON values in two in-memory stores, one public and one secret, each backed by
 * its own file. The typed getters look values up with findLocked() and the typed setters end in
 * setObject(); both choose the store from the key alone, so a value is looked for where it was
 * put. bind() ties the stores to their files, loads them and moves misplaced secrets across.
 * Changes only mark a store dirty; synchronize(), the destructor and a later bind() write dirty
 * stores out. Methods with "Locked" in their names, like bind(), load() and save(), expect the
 * caller to hold mutex_.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace foundation {

namespace {

using Json = UserDefaults::Json;

// Written to each file and compared by parseFile(). Changing either constant makes existing files
// fail to parse, and load() then sets them aside and starts empty.
constexpr const char* kFormat = "lumora-defaults";
constexpr int kVersion = 1;

// Binary values become {"$data": hex} in the file and back.
Json toFile(const Json& value) {
    // JSON text has no binary type, so the bytes 01 ff become {"$data": "01ff"}. The nested braces
    // build an object with one member, not an array.
    if (value.is_binary()) return Json{{"$data", hexEncode(value.get_binary())}};
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(toFile(item));
        return out;
    }
    // Containers are rebuilt item by item because a binary value may sit at any depth.
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = toFile(it.value());
        return out;
    }
    return value;
}

// The reverse of toFile(), working on the parsed tree itself to spare a second copy.
void fromFileInPlace(Json& value) {
    if (value.is_array()) {
        for (auto& item : value) fromFileInPlace(item);
    } else if (value.is_object()) {
        // Only an object whose single member is a "$data" text counts as bytes. With another
        // member beside it, or with text that hexDecode() refuses, it stays an ordinary object and
        // its members are walked like any others.
        if (value.size() == 1 && value.contains("$data") && value["$data"].is_string()) {
            if (auto bytes = hexDecode(value["$data"].get_ref<const std::string&>())) {
                value = Json::binary(std::move(*bytes));
                return;
            }
        }
        for (auto it = value.begin(); it != value.end(); ++it) fromFileInPlace(it.value());
    }
}

// Whether storing `b` over `a` changes nothing, in memory or in the file: equal JSON whose
// numbers are alike whole or fractional (1 and 1.0 are equal JSON but written apart).
bool sameValue(const Json& a, const Json& b) {
    // Signed and unsigned whole numbers have different JSON types, and a parsed 5 is unsigned
    // while setInteger() stores a signed 5. Comparing numbers before the type check lets those two
    // count as the same.
    if (a.is_number() && b.is_number()) return a.is_number_float() == b.is_number_float() && a == b;
    if (a.type() != b.type()) return false;
    if (a.is_array()) return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameValue);
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Both objects are walked in step, so member order matters: {"a":1,"b":2} and
        // {"b":2,"a":1} count as different. The order is kept in memory and shows in the file. The
        // size check above keeps y from running past its end.
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !sameValue(x.value(), y.value())) return false;
        }
        return true;
    }
    return a == b;
}

// A date is an object with exactly one member, a numeric "$date". dateForKey() accepts just this
// shape and dictionaryForKey() refuses it, so one value never reads as both.
bool isDate(const Json& value) {
    return value.is_object() && value.size() == 1 && value.contains("$date") && value["$date"].is_number();
}

// Leading number of a text as the platform read it: optional blanks and sign, digits.
double leadingNumber(const std::string& text) {
    // "12.5 px" gives 12.5 and "px" gives 0, since strtod then leaves end at the start. A number
    // too large for a double, such as "1e999", comes back infinite and also reads as 0.
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value)) return 0;
    return value;
}

// Whole-number counterpart of leadingNumber(): "42abc" gives 42, "3.9" gives 3 and "abc" gives 0.
int64_t leadingInteger(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(start, &end, 10);
    if (end == start) return 0;
    return static_cast<int64_t>(value);  // strtoll saturates on overflow
}

// Casting a double outside the int64_t range is undefined behaviour, so the ends are tested first.
// The limit is 2^63, because the largest int64_t, 2^63 - 1, has no exact double. 1e19 gives the
// maximum, and -2.7 is cut to -2.
int64_t clampToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 are where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

namespace {
// Shared by all UserDefaults objects. Constructing one already counts once through bind(), so in a
// fresh process one new object and one changed value bring it to 2.
std::atomic<uint64_t> g_generation{0};
}  // namespace

uint64_t UserDefaults::generation() { return g_generation.load(std::memory_order_acquire); }

// Looks the folder up on each call and binds the one instance again when it has moved. The
// reference stays valid across such a move, but the values behind it become those of the new
// folder.
UserDefaults& UserDefaults::standard() {
    static std::mutex bindMutex;
    static UserDefaults* instance = nullptr;
    std::lock_guard<std::mutex> lock(bindMutex);
    std::filesystem::path folder = paths::preferences();
    std::filesystem::path file = folder / "defaults.json";
    std::filesystem::path secrets = folder / "secrets.json";
    if (instance == nullptr) {
        // Never destroyed; unsaved changes are written at normal exit.
        instance = new UserDefaults(file, secrets);
        std::atexit([] { instance->synchronize(); });
    } else {
        // A rebind replaces the stores that synchronize() points into while it writes, so it must
        // wait for a running write as well as for readers. The order, writeMutex_ and then mutex_,
        // matches synchronize() and the destructor; the reverse order could deadlock.
        std::lock_guard<std::mutex> writing(instance->writeMutex_);
        std::lock_guard<std::mutex> instanceLock(instance->mutex_);
        // Comparing the public file is enough, as both paths come from the same folder.
        if (instance->public_.file != file) instance->bind(file, secrets);
    }
    return *instance;
}

UserDefaults::UserDefaults(std::filesystem::path file, std::filesystem::path secretsFile) {
    std::lock_guard<std::mutex> lock(mutex_);
    bind(std::move(file), std::move(secretsFile));
}

UserDefaults::~UserDefaults() {
    std::lock_guard<std::mutex> writing(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (public_.dirty) save(public_);
    if (secret_.dirty) save(secret_);
}

// Also used to move a live object to other files. Keys given to addSecretKey() are not cleared, so
// they stay secret after the move.
void UserDefaults::bind(std::filesystem::path file, std::filesystem::path secretsFile) {
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    // Unsaved changes belong to the old files, so they are written before the paths are replaced.
    // In the constructor both stores are still clean and nothing is written.
    if (public_.dirty) save(public_);
    if (secret_.dirty) save(secret_);
    // Assigning a whole new Store also resets the values and the dirty and writeBlocked flags, so
    // a block on the old file does not carry over to the new one.
    public_ = Store{std::move(file), 0600};
    secret_ = Store{std::move(secretsFile), 0600};
    load(public_);
    load(secret_);

    // Secrets found in the public file (written before the key was known as secret) move.
    for (auto it = public_.values.begin(); it != public_.values.end();) {
        if (isSecretKeyLocked(it.key())) {
            secret_.values[it.key()] = std::move(it.value());
            // erase() returns the item after the removed one, so the loop advances here or in the
            // else branch, never in both; otherwise a key would be skipped.
            it = public_.values.erase(it);
            public_.dirty = secret_.dirty = true;
        } else {
            ++it;
        }
    }
    if (public_.dirty || secret_.dirty) {
        // Secrets go first: if the process dies between the two writes, the moved value is in both
        // files rather than in neither.
        save(secret_);
        save(public_);
    }
}

// Checks the envelope step by step and gives the first reason that applies. The result has its
// "$data" objects already turned back into binary values.
std::optional<Json> UserDefaults::parseFile(std::string_view bytes, std::string* error) {
    // The last argument turns exceptions off, so bad JSON yields a discarded value that the next
    // check catches.
    Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    auto fail = [&](const char* why) -> std::optional<Json> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (document.is_discarded()) return fail("not JSON");
    if (!document.is_object()) return fail("not a JSON object");
    auto format = document.find("format");
    if (format == document.end() || *format != kFormat) return fail("not a defaults file");
    auto version = document.find("version");
    // The version must be written as a whole number: 1 passes, while 1.0 and "1" are refused as no
    // version.
    if (version == document.end() || !version->is_number_integer()) return fail("no version");
    if (*version != kVersion) return fail("unsupported version");
    auto values = document.find("values");
    if (values == document.end() || !values->is_object()) return fail("no values object");
    Json result = std::move(*values);
    fromFileInPlace(result);
    return result;
}

std::string UserDefaults::serializeValues(const Json& values) {
    Json document = Json::object();
    document["format"] = kFormat;
    document["version"] = kVersion;
    document["values"] = toFile(values);
    // One tab of indent per level, with non-ASCII text left as it is. The replace handler puts
    // U+FFFD in place of invalid UTF-8, where the default handler would throw and stop the whole
    // save.
    return document.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

// Fills a store that bind() has just emptied. A missing file leaves it empty and writable, which
// is the normal first start.
void UserDefaults::load(Store& store) {
    std::string bytes, error;
    switch (readWholeFile(store.file, bytes, &error)) {
    case ReadStatus::Missing:
        return;
    case ReadStatus::Failed:
        // The file may hold good settings that just could not be read now. Blocking makes save()
        // and synchronize() refuse this store, while values can still be set and read in memory.
        store.writeBlocked = true;
        logLine("UserDefaults: %s; it will not be written over", error.c_str());
        return;
    case ReadStatus::Ok:
        break;
    }
    std::optional<Json> values = parseFile(bytes, &error);
    if (!values) {
        // Renaming keeps the old content and frees the name for the next save. If the rename
        // fails, the file is still the only copy, so the store is blocked instead.
        std::filesystem::path aside = setFileAside(store.file);
        if (aside.empty()) {
            store.writeBlocked = true;
            logLine("UserDefaults: %s is damaged (%s) and could not be set aside; it will not be written over",
                    store.file.c_str(), error.c_str());
        } else {
            logLine("UserDefaults: %s is damaged (%s); set aside as %s, starting empty", store.file.c_str(),
                    error.c_str(), aside.c_str());
        }
        return;
    }
    store.values = std::move(*values);
    if (store.mode == 0600) {
        struct stat info {};
        // 077 masks the group and other permission bits: 0644 & 077 is 044, so the mode is
        // tightened, while 0600 & 077 is 0 and nothing happens.
        if (::stat(store.file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
            ::chmod(store.file.c_str(), 0600);
            logLine("UserDefaults: %s was readable by others; now owner-only", store.file.c_str());
        }
    }
}

bool UserDefaults::writeBytes(const std::filesystem::path& file, const std::string& bytes, unsigned mode) {
    std::string error;
    if (writeFileAtomically(file, bytes, mode, &error)) return true;
    logLine("UserDefaults: %s", error.c_str());
    return false;
}

// The dirty flag is cleared only after a successful write, so a failed save is tried again by the
// next one. A blocked store returns false without touching the file.
bool UserDefaults::save(Store& store) {
    if (store.writeBlocked) return false;
    if (!writeBytes(store.file, serializeValues(store.values), store.mode)) return false;
    store.dirty = false;
    return true;
}

// Copies what must be written while holding mutex_, then writes with just writeMutex_ held. The
// result is false if any dirty store was blocked or failed, even when the other one was written.
bool UserDefaults::synchronize() {
    // The changed stores are serialised under the values' lock and written outside it.
    struct Pending {
        Store* store;
        std::filesystem::path file;
        unsigned mode;
        std::string bytes;
    };
    std::lock_guard<std::mutex> writing(writeMutex_);
    std::vector<Pending> pending;
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The secret store comes first for the same reason as in bind(): a key moved by
        // addSecretKey() should reach the secrets file before it leaves the public one.
        for (Store* store : {&secret_, &public_}) {
            if (!store->dirty) continue;
            if (store->writeBlocked) {
                ok = false;
                continue;
            }
            pending.push_back({store, store->file, store->mode, serializeValues(store->values)});
            // Cleared before the write, not after it. A setter that runs during the write marks
            // the store dirty again, and clearing the flag afterwards would lose that change.
            store->dirty = false;
        }
    }
    for (const Pending& write : pending) {
        if (writeBytes(write.file, write.bytes, write.mode)) continue;
        ok = false;
        std::lock_guard<std::mutex> lock(mutex_);
        // The bytes did not reach the file, so the store is marked again and a later call retries
        // with the values of that time.
        write.store->dirty = true;
    }
    return ok;
}

// A name is secret by its form or because it was added. The public isSecretKey() wraps this with
// the lock; code already holding mutex_ must call this one, as a std::mutex cannot be locked twice
// by one thread.
bool UserDefaults::isSecretKeyLocked(std::string_view key) const {
    return isSecretParameterName(key) || extraSecretKeys_.count(key) != 0;
}

bool UserDefaults::isSecretKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return isSecretKeyLocked(key);
}

void UserDefaults::addSecretKey(std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A value already stored under this key moves at once. From now on storeFor() sends the key to
    // the secret store, so a value left in the public one could no longer be found.
    auto found = public_.values.find(key);
    if (found != public_.values.end()) {
        secret_.values[key] = std::move(found.value());
        public_.values.erase(found);
        public_.dirty = secret_.dirty = true;
    }
    // Inserted last because the key is moved from here and still needed above.
    extraSecretKeys_.insert(std::move(key));
}

UserDefaults::Store& UserDefaults::storeFor(std::string_view key) {
    return isSecretKeyLocked(key) ? secret_ : public_;
}

const UserDefaults::Store& UserDefaults::storeFor(std::string_view key) const {
    return isSecretKeyLocked(key) ? secret_ : public_;
}

// The pointer leads into the store and is good only while mutex_ is held, so the getters copy the
// value out before they return.
const Json* UserDefaults::findLocked(std::string_view key) const {
    const Json& values = storeFor(key).values;
    auto it = values.find(key);
    return it == values.end() ? nullptr : &*it;
}

Json UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    return value ? *value : Json();
}

bool UserDefaults::boolForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // Fractions are tested as doubles; read as an integer, 0.5 would become 0 and count as false.
    if (value->is_number_float()) return value->get<double>() != 0;
    if (value->is_number()) return value->get<int64_t>() != 0;
    if (value->is_string()) {
        std::string text = lowered(value->get<std::string>());
        size_t start = text.find_first_not_of(" \t\n");
        // Just the start of the text is compared, after leading blanks and without regard to case,
        // so " Yes" and "TRUE" are true. Other text goes by its leading integer: "2 items" is
        // true, "0" and "off" are false.
        if (start != std::string::npos && (text.compare(start, 3, "yes") == 0 || text.compare(start, 4, "true") == 0))
            return true;
        return leadingInteger(text) != 0;
    }
    return false;
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number_float()) return clampToInt64(value->get<double>());
    // Parsed non-negative numbers are unsigned and can exceed int64_t. Such a value, for example
    // 2^63, gives the int64_t maximum instead of turning negative.
    if (value->is_number_unsigned()) {
        uint64_t v = value->get<uint64_t>();
        return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                               : static_cast<int64_t>(v);
    }
    if (value->is_number()) return value->get<int64_t>();
    if (value->is_string()) return leadingInteger(value->get<std::string>());
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return leadingNumber(value->get<std::string>());
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // 3 gives "3" and 1.5 gives "1.5". Booleans, arrays and objects are not turned into text and
    // read as nullopt.
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> UserDefaults::dataForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    // Just binary values count; a text that happens to hold hex digits is not converted.
    if (!value || !value->is_binary()) return std::nullopt;
    return std::vector<uint8_t>(value->get_binary().begin(), value->get_binary().end());
}

std::optional<Json> UserDefaults::arrayForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    if (!value || !value->is_array()) return std::nullopt;
    return *value;
}

std::optional<Json> UserDefaults::dictionaryForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    if (!value || !value->is_object() || isDate(*value)) return std::nullopt;
    return *value;
}

std::optional<UserDefaults::Date> UserDefaults::dateForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json* value = findLocked(key);
    if (!value || !isDate(*value)) return std::nullopt;
    double seconds = (*value)["$date"].get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return std::nullopt;
    auto since = std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
    return Date(since);
}

// All the other setters and removeObjectForKey() end here, so the dirty flag and the generation
// are handled in one place. Removing an absent key or storing an equal value returns before both,
// which avoids needless file writes and cache refreshes.
void UserDefaults::setObject(std::string_view key, Json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Store& store = storeFor(key);
    if (value.is_null()) {
        auto it = store.values.find(key);
        if (it == store.values.end()) return;
        store.values.erase(it);
    } else {
        auto it = store.values.find(key);
        if (it != store.values.end() && sameValue(*it, value)) return;  // the store stays clean
        store.values[std::string(key)] = std::move(value);
    }
    store.dirty = true;
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

void UserDefaults::setBool(std::string_view key, bool value) { setObject(key, Json(value)); }
void UserDefaults::setInteger(std::string_view key, int64_t value) { setObject(key, Json(value)); }
void UserDefaults::setDouble(std::string_view key, double value) {
    // JSON cannot express NaN or infinity, and the library would write them as null, so they are
    // stored as 0.0.
    setObject(key, std::isfinite(value) ? Json(value) : Json(0.0));
}
void UserDefaults::setString(std::string_view key, std::string value) { setObject(key, Json(std::move(value))); }
void UserDefaults::setData(std::string_view key, std::vector<uint8_t> value) {
    setObject(key, Json::binary(std::move(value)));
}
void UserDefaults::setDate(std::string_view key, Date value) {
    double seconds = std::chrono::duration<double>(value.time_since_epoch()).count();
    // Kept as a double, so fractions of a second survive: half a second after the epoch is
    // {"$date": 0.5}.
    setObject(key, Json{{"$date", seconds}});
}
void UserDefaults::removeObjectForKey(std::string_view key) { setObject(key, Json()); }

}  // namespace foundation
