// The engine's steps that the item ambience fills in; until it comes, each
// does nothing.

#include "sound/sound_manager.h"

void SoundManager::stopItemAmbience() {}

void SoundManager::clearTrackedItemAmbience() {}

void SoundManager::pollItemAmbience() {}

std::unordered_set<const SoundSource*> SoundManager::playingItemAmbientSources() const
{
    return {};
}

std::vector<SoundDebugItemState> SoundManager::debugItemStates() const
{
    return {};
}
