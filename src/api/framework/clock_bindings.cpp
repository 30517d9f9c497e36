// g_clock: the process clock.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/base/clock.h"

namespace api {

void bindClock()
{
    const std::string table = "g_clock";
    Clock* clock = &g_clock;
    registerSingleton(table);
    // Each call adds one entry behind the table's own, so boundNames() reads g_clock with an empty
    // name, then micros, millis and the rest in this order.
    bindSingleton(table, "micros", &Clock::micros, clock);
    bindSingleton(table, "millis", &Clock::millis, clock);
    bindSingleton(table, "seconds", &Clock::seconds, clock);
    bindSingleton(table, "realMillis", &Clock::realMillis, clock);
    bindSingleton(table, "realMicros", &Clock::realMicros, clock);
}

} // namespace api
