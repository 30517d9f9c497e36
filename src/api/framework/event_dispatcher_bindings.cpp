// g_dispatcher: the logic thread's event dispatcher. The dispatcher holds the
// script's function until the event has run for the last time or is
// cancelled.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/held_callback.h"
#include "core/app/event_dispatcher.h"

namespace api {

void bindEventDispatcher()
{
    const std::string table = "g_dispatcher";
    using Callback = HeldCallback<>;
    registerSingleton(table);
    // An adapter is needed because the script's function arrives wrapped in a HeldCallback, while
    // the dispatcher is given the function inside it. The callback is a by-value parameter, so its
    // function can be moved out without touching anything the caller holds.
    bindStatic(table, "addEvent",
               [](Callback callback) { return g_dispatcher.addEvent(std::move(callback.function)); });
    // The Ex forms take a name ahead of the callback; where there is a delay, it stays last.
    bindStatic(table, "addEventEx", [](const std::string& name, Callback callback) {
        return g_dispatcher.addEventEx(name, std::move(callback.function));
    });
    bindStatic(table, "scheduleEvent", [](Callback callback, int delay) {
        return g_dispatcher.scheduleEvent(std::move(callback.function), delay);
    });
    bindStatic(table, "scheduleEventEx", [](const std::string& name, Callback callback, int delay) {
        return g_dispatcher.scheduleEventEx(name, std::move(callback.function), delay);
    });
    bindStatic(table, "cycleEvent", [](Callback callback, int delay) {
        return g_dispatcher.cycleEvent(std::move(callback.function), delay);
    });
    bindStatic(table, "cycleEventEx", [](const std::string& name, Callback callback, int delay) {
        return g_dispatcher.cycleEventEx(name, std::move(callback.function), delay);
    });
    // No value is returned, unlike the forms above, so a script gets no event back that it could
    // cancel.
    bindStatic(table, "deferEvent", [](Callback callback) { g_dispatcher.deferEvent(std::move(callback.function)); });
    bindStatic(table, "deferEventEx", [](const std::string& name, Callback callback) {
        g_dispatcher.deferEventEx(name, std::move(callback.function));
    });
}

} // namespace api
