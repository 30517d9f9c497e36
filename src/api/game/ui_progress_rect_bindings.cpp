// Class UIProgressRect: a countdown drawn as a sweep, with its time as text.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_progress_rect.h"

namespace api {

// Registers the script class UIProgressRect on top of UIWidget. The sweep can be driven by hand
// through setPercent or by time through setDuration, start and stop.
void bindUIProgressRect()
{
    using W = UIProgressRect;
    registerClass<UIProgressRect, UIWidget>();
    bindStatic("UIProgressRect", "create", [] { return std::make_shared<UIProgressRect>(); });
    bindMethod<W>("setPercent", &W::setPercent);
    bindMethod<W>("getPercent", &W::getPercent);
    bindMethod<W>("stop", &W::stop);
    bindMethod<W>("setDuration", &W::setDuration);
    bindMethod<W>("start", &W::start);
    // showTime and showProgress have no matching getters here, so a script has to remember what it
    // set.
    bindMethod<W>("showTime", &W::showTime);
    bindMethod<W>("showProgress", &W::showProgress);
    bindMethod<W>("getTimeElapsed", &W::getTimeElapsed);
    bindMethod<W>("getDuration", &W::getDuration);
    bindMethod<W>("setPercentReverse", &W::setPercentReverse);
    bindMethod<W>("isPercentReverse", &W::isPercentReverse);
}

} // namespace api
