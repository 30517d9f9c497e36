#pragma once

#include <string_view>

// Where a fatal error is shown to the user before the process ends. The
// window registers itself here while it exists; headless runs have none, and
// the message only goes to the log.
class FatalErrorDisplay
{
public:
    virtual ~FatalErrorDisplay() = default;

    // Shows the (Latin-1) message and returns once it is dismissed.
    virtual void displayFatalError(std::string_view message) = 0;
};

extern FatalErrorDisplay* g_fatalErrorDisplay;
