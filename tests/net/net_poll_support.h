#pragma once

// Polling the network context from a test's thread.

#include <chrono>
#include <functional>

#include "net/connection.h"

namespace nettest {

// Runs network handlers on this thread until the condition holds; waiting
// for the network is bounded, so a broken case fails instead of hanging.
inline bool pollUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Connection::poll();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_ioService.restart();
        g_ioService.run_one_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace nettest
