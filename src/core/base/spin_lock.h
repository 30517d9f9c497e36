#pragma once

#include <atomic>
#include <cstdint>

// A one-byte busy-wait lock for very short critical sections (appending a task
// to a vector). Not re-entrant, not fair; the holder must not block.
class SpinLock
{
public:
    void lock() noexcept
    {
        while (m_locked.exchange(1, std::memory_order_acquire) != 0) {
            // Spin on plain loads so that waiting threads do not bounce the cache line.
            while (m_locked.load(std::memory_order_relaxed) != 0)
                pause();
        }
    }

    bool try_lock() noexcept
    {
        return m_locked.load(std::memory_order_relaxed) == 0 && m_locked.exchange(1, std::memory_order_acquire) == 0;
    }

    void unlock() noexcept { m_locked.store(0, std::memory_order_release); }

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<uint8_t> m_locked{0};
};
