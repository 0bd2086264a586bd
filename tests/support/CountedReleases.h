// Counts FreedMemory::release() calls instead of trimming, for as long as it lives.
#pragma once

#include "platform/foundation/FreedMemory.h"

namespace lumora::testing {

struct CountedReleases {
    int count = 0;
    CountedReleases() { foundation::FreedMemory::setReleaser([this] { ++count; }); }
    ~CountedReleases() { foundation::FreedMemory::setReleaser({}); }
    CountedReleases(const CountedReleases&) = delete;
    CountedReleases& operator=(const CountedReleases&) = delete;
};

}  // namespace lumora::testing
