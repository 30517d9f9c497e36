#pragma once

// The largest single allocation made while a watch lives, seen through the
// AddressSanitizer's malloc hooks: a test can show that a hostile size never
// reached the allocator without timing it or running out of memory. Without
// the sanitizer there are no hooks; available() is false and largest() 0.

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANTH_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTH_ALLOCATION_HOOKS 1
#endif
#endif

#if defined(CORVANTH_ALLOCATION_HOOKS)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// g++ 12 ships the sanitizer runtime without this header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif
#endif

class AllocationWatch
{
public:
    AllocationWatch()
    {
        available();
        s_largest.store(0, std::memory_order_relaxed);
    }

    // Whether allocations are seen at all; a test that relies on them skips
    // without.
    static bool available()
    {
#if defined(CORVANTH_ALLOCATION_HOOKS)
        // The runtime holds few hook slots: install once per process.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return installed;
#else
        return false;
#endif
    }

    size_t largest() const
    {
        return s_largest.load(std::memory_order_relaxed);
    }

private:
    static void onMalloc(const volatile void*, size_t size)
    {
        size_t seen = s_largest.load(std::memory_order_relaxed);
        while (size > seen && !s_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void onFree(const volatile void*) {}

    static inline std::atomic<size_t> s_largest{0};
};
