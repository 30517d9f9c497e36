// Class StreamSoundSource: no names of its own; a stream answers every
// SoundSource name with its own versions of them.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "sound/stream_sound_source.h"

namespace api {

void bindStreamSoundSource()
{
    registerClass<StreamSoundSource, SoundSource>();
}

} // namespace api
