#pragma once

#include <string_view>

// The part of the platform window that the application core uses. The window
// registers itself in g_window when it is created; until then there is none.
class PlatformWindow
{
public:
    virtual ~PlatformWindow() = default;

    // Shows a fatal error to the user and returns once it is dismissed. The
    // message is Latin-1. The base class shows nothing.
    virtual void displayFatalError(std::string_view message) {}
};

inline PlatformWindow* g_window = nullptr;
