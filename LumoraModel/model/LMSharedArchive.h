// Read-modify-write of a keyed archive in Documents that several threads update (the
// saved accounts, the gift list): one update of a given archive at a time in the process,
// so no update is lost between another's read and write.
//
//   LMSharedArchive::update("path_giftList", [&](foundation::ArchiveValue& list) {
//       ... change list ...
//       return true;            // write it back; false leaves the file as it is
//   });
#pragma once

#include "platform/foundation/KeyedArchiver.h"

#include <functional>
#include <mutex>
#include <string_view>

namespace LMSharedArchive {

// Reads Documents/<name> (nil when missing or unreadable), lets `change` edit it and,
// when `change` returns true, writes it back through `write` (by default
// LMUitily::recodeListAtDocuments). Answers whether the archive was written. `change`
// runs with the archive's lock held: it must not update the same archive.
bool update(std::string_view name, const std::function<bool(foundation::ArchiveValue&)>& change,
            const std::function<bool(const foundation::ArchiveValue&)>& write = {});

// The lock behind update() for `name`, for a caller that must pair the archive with
// another store (the saved accounts' passwords) in one step.
std::mutex& lockFor(std::string_view name);

}  // namespace LMSharedArchive
