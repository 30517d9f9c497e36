// Sound catalogues: the schema's round trip; enumeration fields that are set
// hold declared values only.

#include <cstddef>
#include <cstdint>

#include "schema_fuzz.h"
#include "sound/protobuf/sounds.pb.h"

namespace sounds = corvanth::protobuf::sounds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sounds::Sounds file;
    if (!fuzz::parseSchema(data, size, file))
        return 0;
    for (const auto& effect : file.numeric_sound_effect())
        fuzz::check(sounds::ENumericSoundType_IsValid(effect.numeric_sound_type()), "undeclared sound type set");
    for (const auto& music : file.music_template())
        fuzz::check(sounds::EMusicType_IsValid(music.music_type()), "undeclared music type set");
    return 0;
}
