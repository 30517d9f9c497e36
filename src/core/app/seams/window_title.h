#pragma once

#include <string_view>

// The title of the program's window, for the layers below the window (the
// module manager shows live reload in it). The window registers itself here
// for as long as it exists; a title set before the window is created is kept
// and shown when it is.
class WindowTitle
{
public:
    virtual void setTitle(std::string_view title) = 0;

protected:
    // Never deleted through this interface.
    ~WindowTitle() = default;
};

extern WindowTitle* g_windowTitle;
