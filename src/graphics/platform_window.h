#pragma once

#include <string>

// The window of the program, as the rest of the system sees it. The platform
// layer derives from it and binds g_window to its one instance.
//
// Until the platform layer lands this is only the part its first users need.
class PlatformWindow
{
public:
    virtual ~PlatformWindow() = default;

    virtual void setTitle(const std::string& title) {}
};

extern PlatformWindow& g_window;
