#include "graphics/platform_window.h"

namespace {
PlatformWindow window;
}

PlatformWindow& g_window = window;
