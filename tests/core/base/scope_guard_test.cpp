/*
 * Leaves a scope normally and by an exception, and counts the guard's runs: one if it is still
 * armed, none if it was dismissed.
 */
#include "core/base/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ScopeGuardTest, RunsOnEveryWayOutUnlessDismissed)
{
    const struct
    {
        bool dismiss, raise;
        int runs;
    } cases[] = {{false, false, 1}, {false, true, 1}, {true, false, 0}, {true, true, 0}};
    for (const auto& c : cases) {
        // Lives outside the lambda so that it can be read after the guard is gone.
        int runs = 0;
        const auto leave = [&] {
            ScopeGuard guard([&runs] { ++runs; });
            if (c.dismiss)
                guard.dismiss();
            if (c.raise)
                throw std::runtime_error("leaving by an exception");
        };
        if (c.raise)
            EXPECT_THROW(leave(), std::runtime_error);
        else
            leave();
        EXPECT_EQ(runs, c.runs) << "dismissed " << c.dismiss << ", raised " << c.raise;
    }
}
