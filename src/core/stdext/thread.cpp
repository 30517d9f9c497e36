#include "core/stdext/thread.h"

#include <atomic>

namespace stdext {

ThreadId getThreadId()
{
    static std::atomic<ThreadId> lastId{kNoThreadId};
    thread_local ThreadId id = kNoThreadId;
    if (id == kNoThreadId)
        id = lastId.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

namespace {
// The main thread takes its id before main runs.
[[maybe_unused]] const ThreadId s_mainThreadId = getThreadId();
} // namespace

} // namespace stdext
