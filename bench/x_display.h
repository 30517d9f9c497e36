#pragma once

// Whether an X display can be opened: benchmarks that need a window measure
// nothing without one.

#include <cstdio>

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

inline bool displayAvailable()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

// The main function of a benchmark program that needs an X display but makes
// no window itself: with no display it says so and measures nothing (exit 0).
inline int runDisplayBenchmarks(const char* programName, int argc, char** argv)
{
    if (!displayAvailable()) {
        std::printf("%s: no X display, nothing measured\n", programName);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
