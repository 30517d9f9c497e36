// Class CombinedSoundSource: no names of its own; a group answers every
// SoundSource name by passing it on to its members.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "sound/combined_sound_source.h"

namespace api {

void bindCombinedSoundSource()
{
    registerClass<CombinedSoundSource, SoundSource>();
}

} // namespace api
