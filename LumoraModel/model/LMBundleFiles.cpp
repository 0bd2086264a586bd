/*
 * Serves JSON resource files as shared, read-only values and reads a file again only when its time
 * or size has changed. The chat face lists are built from one such value and rebuilt when
 * jsonResource() returns a different one. Both caches have their own lock, and what callers
 * receive stays valid after a reload because it is shared, not replaced in place.
 */
#include "LumoraModel/model/LMBundleFiles.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

namespace LMBundleFiles {

namespace {

struct Cached {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    // Null when the file could not be read or parsed; that result is kept too, so the failure is
    // logged once per file state.
    std::shared_ptr<const foundation::Json> value;
};

std::mutex cacheMutex;
std::map<std::filesystem::path, Cached> cache;

struct FaceLists {
    std::shared_ptr<const foundation::Json> source;
    std::shared_ptr<const std::vector<ChatFace>> inFileOrder;
    std::shared_ptr<const std::vector<ChatFace>> forReplacement;
};

FaceLists faceLists() {
    static std::mutex mutex;
    static FaceLists lists;
    // Fetched before the lock is taken, so the two locks are never held together.
    std::shared_ptr<const foundation::Json> source = jsonResource("LMChatFaceList");
    std::lock_guard<std::mutex> lock(mutex);
    // Comparing pointers is enough: the kept source stays alive, so a newly parsed value cannot
    // have its address.
    if (!lists.inFileOrder || lists.source != source) {
        auto faces = std::make_shared<std::vector<ChatFace>>();
        if (source && source->is_object()) {
            for (auto it = source->begin(); it != source->end(); ++it) {
                if (it.value().is_string() && !it.value().get<std::string>().empty())
                    faces->push_back(ChatFace{it.key(), it.value().get<std::string>()});
            }
        }
        auto ordered = std::make_shared<std::vector<ChatFace>>(*faces);
        // Longer codes go first so that a code which begins with a shorter one is tried before it;
        // equal lengths keep file order.
        std::stable_sort(ordered->begin(), ordered->end(),
                         [](const ChatFace& a, const ChatFace& b) { return a.code.size() > b.code.size(); });
        lists = FaceLists{source, std::move(faces), std::move(ordered)};
    }
    return lists;
}

}  // namespace

std::shared_ptr<const foundation::Json> jsonResource(std::string_view name) {
    const std::optional<std::filesystem::path> path = foundation::paths::pathForResource(name, "json");
    if (!path) return nullptr;
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(*path, error);
    const auto size = error ? 0 : std::filesystem::file_size(*path, error);
    if (error) return nullptr;

    std::lock_guard<std::mutex> lock(cacheMutex);
    auto found = cache.find(*path);
    if (found != cache.end() && found->second.modified == modified && found->second.size == size)
        return found->second.value;

    std::string bytes, reason;
    std::shared_ptr<const foundation::Json> value;
    if (foundation::readWholeFile(*path, bytes, &reason) != foundation::ReadStatus::Ok) {
        LUMORA_LOG("cannot read %s: %s", path->c_str(), reason.c_str());
    } else if (auto parsed = foundation::json::parse(bytes); !parsed) {
        LUMORA_LOG("%s is not JSON: %s", path->c_str(), parsed.error().c_str());
    } else {
        value = std::make_shared<const foundation::Json>(std::move(parsed.value()));
    }
    // The time and size were taken before the read, so if the file changes meanwhile, the next
    // call finds them different and reads it again.
    cache[*path] = Cached{modified, size, value};
    return value;
}

foundation::Json lumoraSetting() {
    auto value = jsonResource("lumoraSetting");
    return value && value->is_object() ? *value : foundation::Json::object();
}

std::shared_ptr<const std::vector<ChatFace>> chatFaceList() { return faceLists().inFileOrder; }

std::shared_ptr<const std::vector<ChatFace>> chatFacesForReplacement() { return faceLists().forReplacement; }

}  // namespace LMBundleFiles
