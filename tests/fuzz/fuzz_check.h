#pragma once

// What the fuzz targets share: the check that stops the run when a property
// breaks, in the libFuzzer build and in the corpus replay alike.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/app/logger.h"
#include "core/stdext/exception.h"

namespace fuzz {

// Aborts rather than logs: libFuzzer then keeps the input as a crash, and the
// replay driver's test fails with the file named.
[[noreturn]] inline void fail(std::string_view what)
{
    // Written whole: the text may quote input holding NUL bytes.
    std::fputs("fuzz check failed: ", stderr);
    std::fwrite(what.data(), 1, what.size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

inline void check(bool holds, std::string_view what)
{
    if (!holds)
        fail(what);
}

// Whether the action fails the way the readers report a failure.
template<typename Action>
bool fails(Action&& action)
{
    try {
        action();
    } catch (const stdext::exception&) {
        return true;
    }
    return false;
}

inline std::string_view textOf(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Parsers log what they skip; millions of inputs would drown the output.
inline void quietLogger()
{
    static const bool s_quiet = [] {
        g_logger.setLevel(Fw::LogFatal);
        return true;
    }();
    (void)s_quiet;
}

} // namespace fuzz
