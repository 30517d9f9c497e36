#pragma once

#include <cstdint>

namespace stdext {

// Thread ids are handed out from a 64-bit counter that never wraps, so no two
// threads of a run ever share one, however many short-lived threads it starts.
using ThreadId = uint64_t;
// Marks "no thread" (for example, no logic loop running); never given to a thread.
inline constexpr ThreadId kNoThreadId = UINT64_MAX;

// The calling thread's id. The main thread asks during static initialisation
// and holds 0.
ThreadId getThreadId();

} // namespace stdext
