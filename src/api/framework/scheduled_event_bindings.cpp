// ScheduledEvent: an event with a deadline, run once or in cycles; the Event
// methods are reached through its base.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/app/scheduled_event.h"

namespace api {

void bindScheduledEvent()
{
    registerClass<ScheduledEvent, Event>();
    bindMethod<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    bindMethod<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    bindMethod<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    bindMethod<ScheduledEvent>("delay", &ScheduledEvent::delay);
    bindMethod<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    bindMethod<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}

} // namespace api
