#pragma once

#include <string_view>
#include <vector>

#include <sys/types.h>

namespace x11 {

// The top-level windows whose WM_CLASS instance or class name equals a name.
struct WindowSearch
{
    // A matching window exists on the display.
    bool found = false;
    // The process ids those windows state (_NET_WM_PID), in window order;
    // windows that state none add nothing.
    std::vector<pid_t> pids;
};

// Looks on the default display; no display gives nothing found.
WindowSearch findWindowsOfClass(std::string_view name);

} // namespace x11
