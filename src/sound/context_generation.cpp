/*
 * Keeps one atomic counter for the whole program; its relaxed order synchronises no other data
 * between threads.
 */
#include "sound/context_generation.h"

#include <atomic>

namespace sound {

namespace {

std::atomic<uint64_t> s_generation{0};

} // namespace

uint64_t contextGeneration()
{
    return s_generation.load(std::memory_order_relaxed);
}

void retireContext()
{
    s_generation.fetch_add(1, std::memory_order_relaxed);
}

} // namespace sound
