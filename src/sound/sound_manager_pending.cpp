// The engine's steps that the item ambience fills in; until it comes, each
// does nothing.

#include "sound/sound_manager.h"

void SoundManager::stopItemAmbience() {}

void SoundManager::clearTrackedItemAmbience() {}

void SoundManager::pollItemAmbience() {}

void SoundManager::onItemTileChanged(const SoundPosition& /*position*/) {}

void SoundManager::onListenerPositionChanged(const SoundPosition& /*newPosition*/, const SoundPosition& /*oldPosition*/)
{
}

std::unordered_set<const SoundSource*> SoundManager::playingItemAmbientSources() const
{
    return {};
}

std::vector<SoundDebugItemState> SoundManager::debugItemStates() const
{
    return {};
}
