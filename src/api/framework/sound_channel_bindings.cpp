// Class SoundChannel: a numbered playback lane with its shuffled playlist.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "sound/sound_channel.h"
#include "sound/sound_source.h"

namespace api {

void bindSoundChannel()
{
    using C = SoundChannel;
    // No create is bound for this class, unlike SoundSource; a script asks g_sounds.getChannel for
    // a channel.
    registerClass<SoundChannel>();
    // A bare member address compiles here only while the member has one overload; a second would
    // need a cast.
    bindMethod<C>("play", &C::play);
    bindMethod<C>("stop", &C::stop);
    bindMethod<C>("enqueue", &C::enqueue);
    bindMethod<C>("enable", &C::enable);
    bindMethod<C>("disable", &C::disable);
    bindMethod<C>("setGain", &C::setGain);
    bindMethod<C>("getGain", &C::getGain);
    bindMethod<C>("setEnabled", &C::setEnabled);
    bindMethod<C>("isEnabled", &C::isEnabled);
    bindMethod<C>("getId", &C::getId);
}

} // namespace api
