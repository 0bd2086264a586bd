// LMUitily: files and keyed archives in Documents and the temporary folder.
#include "LumoraModel/model/LMUitily.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"


namespace fs = std::filesystem;

namespace {

constexpr const char* kRoomPicFolder = "RoomPic";
constexpr const char* kUserPhotoFolder = "userPhoto";
constexpr const char* kTemporaryPeriodKey = "periousDeleteTemporary";
constexpr auto kTemporaryPeriod = std::chrono::seconds(86400);

// A path below a folder: not empty, not absolute, no "." or ".." component.
std::optional<fs::path> relativeName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path path{std::string(name)};
    if (path.is_absolute() || path.has_root_name()) return std::nullopt;
    for (const fs::path& part : path) {
        if (part.empty() || part == "." || part == "..") return std::nullopt;
    }
    return path;
}

std::optional<fs::path> under(const fs::path& folder, std::string_view name) {
    auto relative = relativeName(name);
    if (!relative) {
        LUMORA_LOG("refused file name \"%.*s\"", static_cast<int>(name.size()), name.data());
        return std::nullopt;
    }
    return folder / *relative;
}

// A stored file: a regular one (a link is followed). Anything else in its place (a FIFO, a
// folder) counts as no file, so that it is fetched and written over rather than opened.
std::optional<fs::path> existing(const fs::path& folder, std::string_view name) {
    auto path = under(folder, name);
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) return std::nullopt;
    return path;
}

// Files of the Documents folder (the account files among them) are the owner's only.
constexpr unsigned kDocumentMode = 0600;
constexpr unsigned kTemporaryMode = 0644;

bool writeFile(const fs::path& path, std::string_view data, unsigned mode) {
    std::string error;
    if (foundation::writeFileAtomically(path, data, mode, &error)) return true;
    LUMORA_LOG("cannot write %s: %s", path.c_str(), error.c_str());
    return false;
}

fs::path roomPicFolder() { return foundation::paths::temporary() / kRoomPicFolder; }

}  // namespace

std::optional<fs::path> LMUitily::pathListWithName(std::string_view name) {
    return under(foundation::paths::documents(), name);
}

bool LMUitily::recodeListAtDocuments(const foundation::ArchiveValue& object, std::string_view name) {
    if (object.isNil()) return false;
    auto path = pathListWithName(name);
    return path && foundation::KeyedArchiver::archiveRootObject(object, *path, kDocumentMode);
}

foundation::ArchiveValue LMUitily::localListWithFileName(std::string_view name) {
    auto path = pathListWithName(name);
    if (!path) return nullptr;
    return foundation::KeyedUnarchiver::unarchiveObjectWithFile(*path);
}

bool LMUitily::recodeProductListAtDocuments(const foundation::ArchiveValue& list) {
    return recodeListAtDocuments(list, "path_productList");
}
foundation::ArchiveValue LMUitily::localProductList() { return localListWithFileName("path_productList"); }

bool LMUitily::recodeTransactionListAtDocuments(const foundation::ArchiveValue& list) {
    return recodeListAtDocuments(list, "path_tansactionList");
}
foundation::ArchiveValue LMUitily::localTransactionList() { return localListWithFileName("path_tansactionList"); }

bool LMUitily::recodeGiftListAtDocuments(const foundation::ArchiveValue& list) {
    if (const auto* items = list.array(); items != nullptr && items->empty()) return false;
    return recodeListAtDocuments(list, "path_giftList");
}
foundation::ArchiveValue LMUitily::localGiftList() { return localListWithFileName("path_giftList"); }

bool LMUitily::recodeSaveFlowNumItemAtDocuments(const foundation::ArchiveValue& item) {
    return recodeListAtDocuments(item, "path_flowNumItem");
}
foundation::ArchiveValue LMUitily::localFlowNumItem() { return localListWithFileName("path_flowNumItem"); }

bool LMUitily::saveFileAtDocmuent(std::string_view data, std::string_view name) {
    auto path = under(foundation::paths::documents(), name);
    return path && writeFile(*path, data, kDocumentMode);
}

std::optional<fs::path> LMUitily::PathAtDocument(std::string_view name) {
    return existing(foundation::paths::documents(), name);
}

std::optional<fs::path> LMUitily::PathAtDocumentUserPhoto(std::string_view name) {
    return existing(foundation::paths::documents() / kUserPhotoFolder, name);
}

std::optional<fs::path> LMUitily::PathAtTemporary(std::string_view name) { return existing(roomPicFolder(), name); }

bool LMUitily::deleteFileAtDocmuent(std::string_view name) {
    auto path = under(foundation::paths::documents(), name);
    if (!path) return false;
    std::error_code error;
    fs::remove(*path, error);
    if (error) LUMORA_LOG("cannot delete %s: %s", path->c_str(), error.message().c_str());
    return !error;
}

bool LMUitily::createFileAtDocmentWithName(std::string_view name) {
    auto path = under(foundation::paths::documents(), name);
    if (!path) return false;
    std::error_code error;
    fs::create_directories(*path, error);
    if (!fs::is_directory(*path, error)) return false;
    fs::permissions(*path, fs::perms::owner_all, fs::perm_options::replace, error);
    return true;
}

bool LMUitily::moveFileToDocmuentWithPath(const std::optional<fs::path>& source, std::string_view name) {
    if (!source) return false;
    auto target = under(foundation::paths::documents(), name);
    std::error_code error;
    if (!target || fs::exists(*target, error)) return false;
    // Copied, never moved: the source is a bundle file that must stay.
    std::string bytes, reason;
    if (foundation::readWholeFile(*source, bytes, &reason) != foundation::ReadStatus::Ok) {
        LUMORA_LOG("cannot read %s: %s", source->c_str(), reason.c_str());
        return false;
    }
    return writeFile(*target, bytes, kDocumentMode);
}

bool LMUitily::saveFileAtTemporary(std::string_view data, std::string_view name) {
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    if (!defaults.dateForKey(kTemporaryPeriodKey)) {
        defaults.setDate(kTemporaryPeriodKey, std::chrono::system_clock::now());
        defaults.synchronize();
    }
    auto path = under(roomPicFolder(), name);
    if (!path) return false;
    std::error_code error;
    fs::create_directories(roomPicFolder(), error);
    if (!fs::is_directory(roomPicFolder(), error)) return false;
    return writeFile(*path, data, kTemporaryMode);
}

void LMUitily::deleteFileAtTemporary() {
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    const auto now = std::chrono::system_clock::now();
    const std::optional<Date> begun = defaults.dateForKey(kTemporaryPeriodKey);
    if (!begun) {
        defaults.setDate(kTemporaryPeriodKey, now);
        defaults.synchronize();
        return;
    }
    if (now - *begun <= kTemporaryPeriod) return;
    std::error_code error;
    fs::remove_all(roomPicFolder(), error);
    if (error) LUMORA_LOG("cannot clear %s: %s", roomPicFolder().c_str(), error.message().c_str());
    defaults.setDate(kTemporaryPeriodKey, now);  // the next period starts now
    defaults.synchronize();
}
