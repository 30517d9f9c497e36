// Event: a unit of work queued on a dispatcher.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/app/event.h"

namespace api {

void bindEvent()
{
    registerClass<Event>();
    bindMethod<Event>("cancel", &Event::cancel);
    // Virtual: a scheduled event runs its own cycle.
    bindMethod<Event>("execute", &Event::execute);
    bindMethod<Event>("isCanceled", &Event::isCanceled);
    bindMethod<Event>("isExecuted", &Event::isExecuted);
}

} // namespace api
