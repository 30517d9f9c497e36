// The engine's steps that the protocol sounds and the
// item ambience fill in; until they come, each does nothing.

#include "sound/sound_manager.h"

void SoundManager::clearProtocolSoundState() {}

void SoundManager::stopItemAmbience() {}

void SoundManager::clearTrackedItemAmbience() {}

void SoundManager::pollItemAmbience() {}

SoundDebugSnapshot SoundManager::getDebugSnapshot() const
{
    return {};
}
