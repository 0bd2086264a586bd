/*
 * Loads one JSON configuration and answers lookups of addresses, ports, salts and ids from it. The
 * first lookup picks and reads the file under a lock; later ones share the same immutable snapshot
 * until useFile switches the source and reloads. Accessors go through a few helpers that check the
 * value's form and turn a missing or unusable entry into an empty string or a default number, so
 * callers get no error to handle. A separate path builds a configuration for a simulated service
 * from the bundled file and writes it out, without touching the loaded snapshot.
 */
#include "LumoraModel/model/LMServiceConfig.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Url.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace LMServiceConfig {

namespace {

constexpr double kDefaultHttpTimeout = 10;
constexpr int kDefaultPushPort = 5000;
constexpr int64_t kDefaultTestRoomId = 800000;
constexpr int kDefaultTestRoomPort = 6119;
constexpr int kDefaultStreamListPort = 80;
constexpr int kDefaultGatewayPort = 4001;
// Shared by the normal lookup and by forSimulatedService, so both mean the same bundled file.
constexpr const char* kBundleName = "lumoraServices";

using foundation::Json;

// The mutex guards all fields except loadedTimeout, which is atomic. The JSON behind values is
// never modified in place; a reload puts a new object there, so a reader that copied the pointer
// can go on without the lock.
struct State {
    std::mutex mutex;
    std::optional<std::filesystem::path> override;
    bool loaded = false;
    // Starts as an empty object and is never null, so callers can dereference it unchecked.
    std::shared_ptr<const Json> values = std::make_shared<const Json>(Json::object());
    double httpTimeout = kDefaultHttpTimeout;  // of `values`: every web request reads it
    std::atomic<double> loadedTimeout{0};      // httpTimeout once loaded, else 0: read without the lock
};

State& state() {
    // Allocated once and deliberately not deleted, so no destructor runs at exit while other
    // threads may still look something up.
    static State* const shared = new State;  // used by managers until the process ends
    return *shared;
}

// Needs the lock, since it reads override. An environment variable that is set but empty counts as
// unset and the bundle is used.
std::optional<std::filesystem::path> chosenFile(const State& s) {
    if (s.override) return s.override;
    if (const char* named = std::getenv("LUMORA_SERVICES"); named != nullptr && *named != '\0')
        return std::filesystem::path(named);
    return foundation::paths::pathForResource(kBundleName, "json");
}

// A configuration that cannot be used is told whatever the log level: a mistyped path in
// LUMORA_SERVICES would otherwise show only as a service that never answers.
std::shared_ptr<const Json> readFile(const std::optional<std::filesystem::path>& file) {
    auto empty = std::make_shared<const Json>(Json::object());
    // No file to read is a normal case and gives an empty configuration without a console line.
    if (!file) return empty;
    std::string bytes, reason;
    const foundation::ReadStatus status = foundation::readWholeFile(*file, bytes, &reason, 1u << 20);
    if (status != foundation::ReadStatus::Ok) {
        // The missing case gets its text here, replacing whatever the read left in reason.
        if (status == foundation::ReadStatus::Missing) reason = file->string() + " does not exist";
        foundation::logLine("service configuration not read: %s; starting without one", reason.c_str());
        return empty;
    }
    foundation::Outcome<Json> parsed = foundation::json::parse(bytes);
    if (!parsed || !parsed->is_object()) {
        // Two failures share this line. Text that does not parse adds the parser's message; valid
        // JSON of another kind, such as an array, has no error to show, so both extra strings are
        // empty.
        foundation::logLine("service configuration %s is not a JSON object%s%s; starting without one", file->c_str(),
                            parsed ? "" : ": ", parsed ? "" : parsed.error().c_str());
        return empty;
    }
    return std::make_shared<const Json>(std::move(parsed.value()));
}

// The result is always finite and above zero: 2.5 stays 2.5, while a missing value, 0, -5 or
// infinity gives 10. loadedTimeout relies on this, because 0 there means not loaded.
double timeoutOf(const Json& values) {
    const Json* value = foundation::json::member(values, "httpTimeout");
    const double seconds = value != nullptr ? foundation::json::doubleValue(*value) : 0;
    return (std::isfinite(seconds) && seconds > 0) ? seconds : kDefaultHttpTimeout;
}

// The values, read on first use and again after useFile(). Lock held.
void loadLocked(State& s) {
    // A failed read also ends with loaded set, so a bad file is reported once and not retried
    // until useFile is called. The read happens under the lock, which makes threads arriving
    // together wait for one load instead of each doing their own.
    if (s.loaded) return;
    s.values = readFile(chosenFile(s));
    s.httpTimeout = timeoutOf(*s.values);
    s.loaded = true;
    s.loadedTimeout.store(s.httpTimeout, std::memory_order_release);
}

// Returns a share of the snapshot, not a reference into the state. A caller keeps a consistent
// view even if useFile replaces the values meanwhile.
std::shared_ptr<const Json> current() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    loadLocked(s);
    return s.values;
}

// The result points into root, or is nullptr when the group or the key is missing. It is valid
// only while the caller holds the snapshot.
const Json* path(const Json& root, std::string_view group, std::string_view key) {
    const Json* section = foundation::json::member(root, group);
    return section != nullptr ? foundation::json::member(*section, key) : nullptr;
}

std::string text(std::string_view group, std::string_view key) {
    // Held in a local so that the pointer from path stays valid until the text has been copied
    // out.
    const std::shared_ptr<const Json> values = current();
    const Json* value = path(*values, group, key);
    return value != nullptr ? foundation::json::stringValue(*value) : std::string();
}

// The final "/" matters because callers append directly, as the theme item does with "mobile". A
// value ending in "/v1/" passes and one ending in "/v1" does not.
bool isRoot(const std::string& value) {
    const std::optional<foundation::Url> url = foundation::Url::parse(value);
    return url && (url->scheme == "http" || url->scheme == "https") && !value.empty() && value.back() == '/';
}

}  // namespace

void useFile(std::optional<std::filesystem::path> file) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.override = std::move(file);
        s.loaded = false;
        // Zero sends httpTimeout() back to the locked path; otherwise it would go on returning the
        // previous file's limit.
        s.loadedTimeout.store(0, std::memory_order_release);
    }
    current();
}

// Copies the whole document, so changing the result does not affect the configuration. For single
// values the accessors are cheaper.
Json values() { return *current(); }

std::string root(std::string_view role) {
    std::string value = text("roots", role);
    // An absent root is returned silently; only a value that is present but malformed gets a
    // console line. The check runs on each call, so a malformed root is logged each time it is
    // asked for.
    if (value.empty()) return value;
    if (!isRoot(value)) {
        LUMORA_LOG("service configuration: roots.%.*s is not an http(s) URL ending in \"/\"",
                   static_cast<int>(role.size()), role.data());
        return {};
    }
    return value;
}

std::string statisticsRoot() { return root("statistics"); }
std::string passportRoot() { return root("passport"); }
std::string payRoot() { return root("pay"); }
std::string paymentRoot() { return root("payment"); }
std::string mainSite() { return root("main"); }
std::string backpackSite() { return root("backpack"); }
std::string analyticsRoot() { return root("analytics"); }
std::string installRoot() { return root("install"); }
std::string trackingRoot() { return root("tracking"); }
std::string shareRoot() { return root("share"); }
std::string imagesRoot() { return root("images"); }
std::string pushRegistrationRoot() { return root("pushRegistration"); }
std::string clientRoot() { return root("client"); }
std::string loginRoot() { return root("login"); }
std::string qqBridgeRoot() { return root("qqBridge"); }
std::string outsideLoginRoot() { return root("outsideLogin"); }
std::string storeRoot() { return root("store"); }
std::string giftRoot() { return root("gift"); }

// Host names are passed on as written. Unlike roots they carry no scheme, so isRoot would reject
// them.
std::string webDomain() { return text("hosts", "webDomain"); }
std::string developmentHost() { return text("hosts", "development"); }
std::string emotionImageHost() { return text("hosts", "emotionImage"); }
std::string pushHost() { return text("push", "host"); }

namespace {

int portOr(std::string_view group, int fallback) {
    const std::shared_ptr<const Json> values = current();
    const Json* value = path(*values, group, "port");
    const long long port = value != nullptr ? foundation::json::longLongValue(*value) : 0;
    // The range is tested on the wide integer before the cast. A value such as 4294967376, which
    // is 2^32 + 80, therefore gives the fallback and is not cut down to port 80. Zero and 65536
    // give the fallback too.
    return (port >= 1 && port <= 65535) ? static_cast<int>(port) : fallback;
}

}  // namespace

int pushPort() { return portOr("push", kDefaultPushPort); }

int64_t testRoomId() {
    const std::shared_ptr<const Json> values = current();
    const Json* value = path(*values, "testRoom", "id");
    const long long id = value != nullptr ? foundation::json::longLongValue(*value) : 0;
    // Only the sign is checked; a missing, zero or negative id gives 800000.
    return id > 0 ? id : kDefaultTestRoomId;
}

std::string testRoomHost() { return text("testRoom", "host"); }
int testRoomPort() { return portOr("testRoom", kDefaultTestRoomPort); }
std::string streamListHost() { return text("streamList", "host"); }
int streamListPort() { return portOr("streamList", kDefaultStreamListPort); }

double httpTimeout() {
    State& s = state();
    // Once loaded, the limit is read without the mutex. Several threads may find 0 here and go on
    // to the lock; the first one loads and the others find loaded already set.
    if (const double loaded = s.loadedTimeout.load(std::memory_order_acquire); loaded > 0) return loaded;
    std::lock_guard<std::mutex> lock(s.mutex);
    loadLocked(s);
    return s.httpTimeout;
}

// Positions are kept and the result has three slots whatever the file lists: two hosts give those
// two and "", while a fourth is ignored. If the entry is missing or not an array, all three are
// "".
std::array<std::string, 3> gatewayHosts() {
    std::array<std::string, 3> hosts;
    const std::shared_ptr<const Json> values = current();
    const Json* listed = path(*values, "gateway", "hosts");
    if (listed == nullptr || !listed->is_array()) return hosts;
    for (size_t i = 0; i < hosts.size() && i < listed->size(); ++i) hosts[i] = foundation::json::stringValue((*listed)[i]);
    return hosts;
}

// Follows the same range rule as portOr, with 4001 as its fallback.
int gatewayPort() {
    const std::shared_ptr<const Json> values = current();
    const Json* value = path(*values, "gateway", "port");
    const long long port = value != nullptr ? foundation::json::longLongValue(*value) : 0;
    return (port >= 1 && port <= 65535) ? static_cast<int>(port) : kDefaultGatewayPort;
}

// Salts, ids and keys are returned unchecked, and a missing one reads as "" with no console line.
// A caller that signs with one has to notice the empty text itself.
std::string promotionSalt() { return text("salts", "promotion"); }
std::string promotionInstallNumber() { return text("values", "promotionInstallNumber"); }
std::string rechargeSalt() { return text("salts", "recharge"); }
std::string qqBridgeSalt() { return text("salts", "qqBridge"); }
std::string outsideLoginSalt() { return text("salts", "outsideLogin"); }
std::string chirpletPasswordSalt() { return text("salts", "chirpletPassword"); }
std::string uploadSalt() { return text("salts", "upload"); }
std::string passwordChangeSalt() { return text("salts", "passwordChange"); }
std::string qqAppId() { return text("values", "qqAppId"); }
std::string chirpletAppKey() { return text("keys", "chirpletAppKey"); }
std::string chirpletAppSecret() { return text("keys", "chirpletAppSecret"); }
std::string chirpletRedirect() { return text("values", "chirpletRedirect"); }
std::string twitterConsumerKey() { return text("keys", "twitterConsumerKey"); }
std::string twitterConsumerSecret() { return text("keys", "twitterConsumerSecret"); }
std::string paySaltA() { return text("salts", "payA"); }
std::string paySaltB() { return text("salts", "payB"); }

std::string roomListRoot() { return root("roomList"); }
std::string mediaAddressRoot() { return root("mediaAddress"); }
std::string roomInfoRoot() { return root("roomInfo"); }
std::string carrierRoot() { return root("carrier"); }
std::string anchorRoot() { return root("anchor"); }
std::string popularAnchorRoot() { return root("popularAnchor"); }
std::string updateRoot() { return root("update"); }
std::string staticFilesRoot() { return root("staticFiles"); }
std::string wordFileRoot() { return root("wordFile"); }
std::string rechargeRoot() { return root("recharge"); }
std::string spaceRoot() { return root("space"); }
std::string portalRoot() { return root("portal"); }
std::string roomWebRoot() { return root("roomWeb"); }
std::string roseRoot() { return root("rose"); }
std::string eggSalt() { return text("salts", "egg"); }
std::string wechatAppId() { return text("values", "wechatAppId"); }
std::string dictationRoot() { return root("dictation"); }
std::string dictationAppId() { return text("values", "dictationAppId"); }

namespace {

// A picture folder: like a root.
std::string pictureFolder(std::string_view key) {
    std::string value = text("pictures", key);
    // Absent and well-formed values leave together here, so the console line below is for
    // malformed ones only.
    if (value.empty() || isRoot(value)) return value;
    LUMORA_LOG("service configuration: pictures.%.*s is not an http(s) URL ending in \"/\"",
               static_cast<int>(key.size()), key.data());
    return {};
}

// A picture host: scheme, host and port, no path.
std::string pictureHost(std::string_view key) {
    std::string value = text("pictures", key);
    if (value.empty()) return value;
    // The slash is added only for the check, so that a bare host parses with the path "/". A value
    // ending in "/img" becomes "/img/" and is refused, and one that already ends in "/" yields
    // "//" and is refused as well. The text returned is the original, without the slash.
    const std::optional<foundation::Url> url = foundation::Url::parse(value + "/");
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty() || url->path != "/" ||
        url->query || url->fragment) {
        LUMORA_LOG("service configuration: pictures.%.*s is not an http(s) URL without a path",
                   static_cast<int>(key.size()), key.data());
        return {};
    }
    return value;
}

}  // namespace

std::string avatarImageHost() { return pictureHost("avatarHost"); }
std::string uploadImageHost() { return pictureHost("uploadHost"); }
std::string activityPictureBase() { return pictureFolder("activityBase"); }
// The two room hosts are bare names rather than URLs, so they skip pictureHost, which demands a
// scheme.
std::string roomPictureOldHost() { return text("pictures", "roomOldHost"); }
std::string roomPictureHost() { return text("pictures", "roomHost"); }
std::string themeIconBase() { return pictureFolder("themeIconBase"); }
std::string giftImageFolder() { return pictureFolder("giftFolder"); }
std::string chatFaceImageFolder() { return pictureFolder("chatFaceFolder"); }

std::string cameraDevice() { return text("camera", "device"); }

// Keeps the listed order and drops entries that give no text. Whether the files exist is not
// checked here.
std::vector<std::filesystem::path> cameraPictures() {
    std::vector<std::filesystem::path> pictures;
    const std::shared_ptr<const Json> values = current();
    const Json* listed = path(*values, "camera", "pictures");
    if (listed == nullptr || !listed->is_array()) return pictures;
    for (const Json& entry : *listed)
        if (std::string file = foundation::json::stringValue(entry); !file.empty()) pictures.emplace_back(file);
    return pictures;
}

Json forSimulatedService(const Json& addressLine) {
    // Reads the bundle directly instead of calling current(), so neither useFile nor
    // LUMORA_SERVICES influences the result.
    std::shared_ptr<const Json> bundle = readFile(foundation::paths::pathForResource(kBundleName, "json"));
    Json config = *bundle;
    const Json* web = foundation::json::member(addressLine, "web");
    // Only the first web entry is used. If the entry is missing or has another shape, the bundle's
    // web values stay as they are.
    const Json* first = (web != nullptr && web->is_array() && !web->empty()) ? &(*web)[0] : nullptr;
    if (first != nullptr && first->is_object()) {
        const std::string host = foundation::json::stringValue(*first, "host");
        const std::string port = foundation::json::stringValue(*first, "port");
        if (const Json* roots = foundation::json::member(*first, "roots"); roots != nullptr && roots->is_object()) {
            // Overwrites role by role, so a role the address line does not name keeps the bundle's
            // address.
            for (auto it = roots->begin(); it != roots->end(); ++it) config["roots"][it.key()] = it.value();
        }
        config["hosts"]["webDomain"] = host;
        // The development host's pages are at the root of an origin of their own when the
        // service offers one ("development"), else on the shared listener.
        config["hosts"]["development"] = host + ":" + port;
        // Replaces the shared address set just above only if the development root has the path
        // "/". At port 8081 with that path the entry becomes the host plus ":8081"; with the path
        // "/dev/" the shared host and port remain, since a host entry cannot carry a path.
        if (const Json* roots = foundation::json::member(*first, "roots"); roots != nullptr) {
            if (const auto development = foundation::Url::parse(foundation::json::stringValue(*roots, "development"));
                development && development->path == "/")
                config["hosts"]["development"] = development->host + ":" + std::to_string(development->port);
        }
        config["hosts"]["emotionImage"] = host + ":" + port;
        if (const Json* pictures = foundation::json::member(*first, "pictures"); pictures != nullptr && pictures->is_object()) {
            for (auto it = pictures->begin(); it != pictures->end(); ++it) config["pictures"][it.key()] = it.value();
        }
    }
    const Json* push = foundation::json::member(addressLine, "push");
    if (push != nullptr && push->is_array() && !push->empty() && (*push)[0].is_object()) {
        config["push"]["host"] = foundation::json::stringValue((*push)[0], "host");
        // A port outside 1 to 65535 is still written here, but pushPort() would read it back as
        // 5000.
        config["push"]["port"] = foundation::json::intValue((*push)[0], "port");
    }
    // The first three gateway addresses are the hosts (they share one port).
    const Json* gateway = foundation::json::member(addressLine, "gateway");
    if (gateway != nullptr && gateway->is_array() && !gateway->empty() && (*gateway)[0].is_object()) {
        // A fresh array replaces the bundle's list instead of being merged into it, so no bundled
        // host is left behind. Five addresses give the first three; a single address gives one
        // host, and gatewayHosts() fills the other two slots with "".
        Json hosts = Json::array();
        for (size_t i = 0; i < gateway->size() && i < 3; ++i) hosts.push_back(foundation::json::stringValue((*gateway)[i], "host"));
        config["gateway"]["hosts"] = std::move(hosts);
        config["gateway"]["port"] = foundation::json::intValue((*gateway)[0], "port");
    }
    return config;
}

// Mode 0600 limits the file to its owner, as the configuration holds salts and keys. Writing does
// not change what this process uses; that takes a useFile() call with the path.
bool write(const std::filesystem::path& file, const Json& config) {
    std::string reason;
    if (!foundation::writeFileAtomically(file, foundation::json::write(config, true), 0600, &reason)) {
        LUMORA_LOG("cannot write the service configuration %s: %s", file.c_str(), reason.c_str());
        return false;
    }
    return true;
}

}  // namespace LMServiceConfig
