#pragma once

// The main function of a benchmark program that needs the window's OpenGL
// context: with no X display it says so and measures nothing (exit 0), so a
// headless run passes over it.

#include <cstdio>

#include <benchmark/benchmark.h>

#include "graphics/graphics.h"
#include "graphics/platform_window.h"
#include "x_display.h"

inline int runGlBenchmarks(const char* programName, int argc, char** argv)
{
    if (!displayAvailable()) {
        std::printf("%s: no X display, nothing measured\n", programName);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    g_window.init();
    g_graphics.init();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_graphics.terminate();
    g_window.terminate();
    return 0;
}
