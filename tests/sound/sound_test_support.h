#pragma once

// What the sound tests share: Ogg files made here with libvorbisenc and
// libogg, OpenAL Soft's loopback device that renders only when a test asks,
// the library's own drivers chosen per test process, and counters of calls
// made through the engine's OpenAL table.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sound/loopback_device.h"
#include "sound/ogg_encoder.h"
#include "sound/openal/openal_functions.h"

namespace soundtest {

// OpenAL Soft reads its driver list once per process, at its first use. Each
// test suite runs in a process of its own under ctest; a suite that needs
// other drivers than the process already started with is skipped when the
// whole program runs in one process. The library's own log stays quiet.
inline bool useDrivers(const char* drivers)
{
    static std::string s_chosen;
    if (s_chosen.empty()) {
        s_chosen = drivers;
        setenv("ALSOFT_DRIVERS", drivers, 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
    }
    return s_chosen == drivers;
}

// The engine's OpenAL table for the life of the object; entries a test
// replaced go back to the library afterwards.
class ScopedOpenAl
{
public:
    ScopedOpenAl() { resetOpenAl(); }
    ~ScopedOpenAl() { resetOpenAl(); }
    ScopedOpenAl(const ScopedOpenAl&) = delete;
    ScopedOpenAl& operator=(const ScopedOpenAl&) = delete;

    OpenAlFunctions* operator->() { return &openAl(); }
};

} // namespace soundtest
