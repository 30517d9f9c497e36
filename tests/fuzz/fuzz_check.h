#pragma once

// What the fuzz targets share: the check that stops the run when a property
// breaks, in the libFuzzer build and in the corpus replay alike.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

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

// Makes a fresh temporary directory the current one for the rest of the run,
// for targets whose code writes files there; it is removed at exit.
inline void useTempCurrentDir()
{
    static std::string s_dir = (std::filesystem::temp_directory_path() / "corvanth-fuzz-XXXXXX").string();
    if (!mkdtemp(s_dir.data()))
        fail("no temporary directory");
    std::filesystem::current_path(s_dir);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(s_dir, ignored);
    });
}

} // namespace fuzz
