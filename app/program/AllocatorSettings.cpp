// tcmalloc's settings for the application, made before main. Free pages go back to the
// system only when the application hands them back (FreedMemory::release, in steps on its
// own thread), never inline on a thread that frees memory.
#include <gperftools/malloc_extension.h>

namespace {

const bool kReleaseRateSet = [] {
    MallocExtension::instance()->SetMemoryReleaseRate(0);
    // The threads' caches together keep at most this much free memory (32 MB by default).
    MallocExtension::instance()->SetNumericProperty("tcmalloc.max_total_thread_cache_bytes", 4 << 20);
    return true;
}();

}  // namespace
