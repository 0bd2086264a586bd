/*
 * Serialises changes to named archives with one mutex per name. update() holds that mutex from the
 * read through the write, so a caller already holding lockFor(name) must not call update() for the
 * same name.
 */
#include "LumoraModel/model/LMSharedArchive.h"

#include "LumoraModel/model/LMUitily.h"

#include <map>
#include <memory>
#include <string>

namespace LMSharedArchive {

std::mutex& lockFor(std::string_view name) {
    // Never destroyed: a download may still update an archive while the process exits.
    static std::mutex* const tableMutex = new std::mutex;
    // Entries are not erased, and each mutex sits behind its own pointer, so a returned reference
    // stays valid after tableMutex is released.
    static auto* const locks = new std::map<std::string, std::unique_ptr<std::mutex>, std::less<>>;
    std::lock_guard<std::mutex> lock(*tableMutex);
    auto found = locks->find(name);
    if (found == locks->end()) found = locks->emplace(std::string(name), std::make_unique<std::mutex>()).first;
    return *found->second;
}

bool update(std::string_view name, const std::function<bool(foundation::ArchiveValue&)>& change,
            const std::function<bool(const foundation::ArchiveValue&)>& write) {
    std::lock_guard<std::mutex> lock(lockFor(name));
    LMUitily& utility = LMUitily::defaultUitily();
    foundation::ArchiveValue value = utility.localListWithFileName(name);
    if (!change(value)) return false;
    return write ? write(value) : utility.recodeListAtDocuments(value, name);
}

}  // namespace LMSharedArchive
