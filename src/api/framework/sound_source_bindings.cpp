// Class SoundSource: one playing sound. Every method but setName is virtual,
// so streamed and combined sources answer with their own versions.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "sound/sound_effect.h"
#include "sound/sound_source.h"

namespace api {

void bindSoundSource()
{
    using S = SoundSource;
    registerClass<SoundSource>();
    bindStatic("SoundSource", "create", [] { return std::make_shared<SoundSource>(); });
    bindMethod<S>("setName", &S::setName);
    bindMethod<S>("play", &S::play);
    bindMethod<S>("stop", &S::stop);
    bindMethod<S>("isPlaying", &S::isPlaying);
    bindMethod<S>("setGain", &S::setGain);
    bindMethod<S>("setPosition", &S::setPosition);
    bindMethod<S>("setVelocity", &S::setVelocity);
    bindMethod<S>("setFading", &S::setFading);
    bindMethod<S>("setLooping", &S::setLooping);
    bindMethod<S>("setRelative", &S::setRelative);
    bindMethod<S>("setReferenceDistance", &S::setReferenceDistance);
    bindMethod<S>("setEffect", &S::setEffect);
    bindMethod<S>("removeEffect", &S::removeEffect);
}

} // namespace api
