// Class SoundEffect: a reverb made by g_sounds.createSoundEffect, given its
// room character by preset name; sources send to it with setEffect.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "sound/sound_effect.h"

namespace api {

void bindSoundEffect()
{
    using E = SoundEffect;
    registerClass<SoundEffect>();
    bindMethod<E>("setPreset", &E::setPreset);
}

} // namespace api
