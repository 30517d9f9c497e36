#pragma once

// The size of single allocations, seen through the allocator hooks of the
// sanitizer runtimes that the test builds link: a test can show that a
// malformed input never asks for gigabytes, without timing anything or
// running out of memory, and the corpus replays refuse an allocation that a
// fuzzing campaign would report.

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// Defined by the AddressSanitizer and ThreadSanitizer runtimes; null in a
// build without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*)) __attribute__((weak));

namespace testsupport {

namespace allocationhooks {

inline std::atomic<size_t> s_largest{0};
inline std::atomic<size_t> s_ceiling{0};

inline void onMalloc(const volatile void*, size_t size)
{
    size_t seen = s_largest.load(std::memory_order_relaxed);
    while (size > seen && !s_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    const size_t ceiling = s_ceiling.load(std::memory_order_relaxed);
    if (ceiling != 0 && size > ceiling) {
        // Inside the allocator: no formatted output that could allocate.
        char text[160];
        const int length = std::snprintf(text, sizeof(text), "allocation of %zu bytes exceeds the limit of %zu bytes\n",
                                         size, ceiling);
        if (length > 0)
            (void)!write(STDERR_FILENO, text, size_t(length));
        std::abort();
    }
}

inline void onFree(const volatile void*) {}

// Installs the hooks once per process; false without a sanitizer runtime.
inline bool install()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    return installed;
}

} // namespace allocationhooks

// The largest single allocation made since the watch was made, on any thread.
class AllocationWatch
{
public:
    AllocationWatch()
    {
        allocationhooks::install();
        allocationhooks::s_largest.store(0);
    }

    // False in a build without a sanitizer runtime: nothing is seen.
    static bool available() { return allocationhooks::install(); }
    size_t largest() const { return allocationhooks::s_largest.load(); }
};

// From now on, a single allocation above the ceiling aborts the process with a
// message naming its size; false when no hooks can be installed.
inline bool limitSingleAllocations(size_t ceiling)
{
    allocationhooks::s_ceiling.store(ceiling);
    return allocationhooks::install();
}

} // namespace testsupport
