// The application's allocator, as the application links it: tcmalloc with its settings, whose
// free pages a release hands back from the freed-memory thread.
#include "platform/foundation/FreedMemory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

size_t property(const char* name) {
    using Property = int (*)(const char*, size_t*);
    static const auto read = reinterpret_cast<Property>(::dlsym(RTLD_DEFAULT, "MallocExtension_GetNumericProperty"));
    size_t value = 0;
    EXPECT_TRUE(read && read(name, &value)) << name;
    return value;
}

TEST(AppAllocatorTest, ReleaseHandsTcmallocsFreePagesBackFromItsThread) {
    if (!foundation::FreedMemory::runsOnTcmalloc()) GTEST_SKIP() << "built without tcmalloc (a sanitizer build)";
    EXPECT_EQ(property("tcmalloc.max_total_thread_cache_bytes"), 4u << 20);  // the application's setting
    // 32 MB touched and freed: free pages in the page heap. The application's settings keep
    // them there (no release on free) until it hands them back.
    std::vector<void*> blocks;
    for (int i = 0; i < 128; ++i) {
        blocks.push_back(std::malloc(256 * 1024 + 4096));
        std::memset(blocks.back(), 1, 256 * 1024 + 4096);
    }
    for (void* block : blocks) std::free(block);
    EXPECT_GE(property("tcmalloc.pageheap_free_bytes"), 16u << 20);
    const foundation::FreedMemory::HeapFigures before = foundation::FreedMemory::heapFigures();
    EXPECT_GE(before.free, 16u << 20);
    EXPECT_GT(before.inUse, 0u);

    std::mutex mutex;
    std::condition_variable done;
    bool trimmed = false;
    foundation::FreedMemory::setTrim([&] {
        foundation::FreedMemory::trimNow();
        std::lock_guard<std::mutex> lock(mutex);
        trimmed = true;
        done.notify_all();
    });
    const size_t unmappedBefore = property("tcmalloc.pageheap_unmapped_bytes");
    foundation::FreedMemory::release();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return trimmed; }));
    }
    foundation::FreedMemory::setTrim({});
    EXPECT_LT(property("tcmalloc.pageheap_free_bytes"), 1u << 20);
    EXPECT_GE(property("tcmalloc.pageheap_unmapped_bytes"), unmappedBefore + (16u << 20));
}

}  // namespace
