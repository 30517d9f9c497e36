/*
 * Holds the current world, with an empty one standing in for null.
 */
#include "sound/sound_world.h"

namespace {

SoundWorld s_emptyWorld;
SoundWorld* s_world = &s_emptyWorld;

} // namespace

SoundWorld& soundWorld()
{
    return *s_world;
}

void setSoundWorld(SoundWorld* world)
{
    s_world = world ? world : &s_emptyWorld;
}
