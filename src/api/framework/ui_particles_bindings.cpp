// Class UIParticles: the widget that shows particle effects.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_particles.h"

namespace api {

void bindUIParticles()
{
    using W = UIParticles;
    registerClass<W, UIWidget>();
    bindStatic("UIParticles", "create", [] { return std::make_shared<UIParticles>(); });
    bindMethod<W>("addEffect", &W::addEffect);
    bindMethod<W>("setEffect", &W::setEffect);
    bindMethod<W>("clearEffects", &W::clearEffects);
}

} // namespace api
