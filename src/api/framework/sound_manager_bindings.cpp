// g_sounds: playback requests and channels, the sound engine's master switch,
// output device and listener, the reverb effects made on it, and the game's
// sound catalogue and sound settings, and the debug mode switch.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "sound/sound_manager.h"

namespace api {

void bindSoundManager()
{
    const std::string table = "g_sounds";
    SoundManager* sounds = &g_sounds;
    registerSingleton(table);
    bindSingleton(table, "preload", &SoundManager::preload, sounds);
    bindSingleton(table, "play", &SoundManager::play, sounds);
    bindSingleton(table, "getChannel", &SoundManager::getChannel, sounds);
    bindSingleton(table, "stopAll", &SoundManager::stopAll, sounds);
    bindSingleton(table, "enableAudio", &SoundManager::enableAudio, sounds);
    bindSingleton(table, "disableAudio", &SoundManager::disableAudio, sounds);
    bindSingleton(table, "setAudioEnabled", &SoundManager::setAudioEnabled, sounds);
    bindSingleton(table, "isAudioEnabled", &SoundManager::isAudioEnabled, sounds);
    bindSingleton(table, "getAudioDevices", &SoundManager::getAudioDevices, sounds);
    bindSingleton(table, "getAudioDevice", &SoundManager::getAudioDevice, sounds);
    bindSingleton(table, "setAudioDevice", &SoundManager::setAudioDevice, sounds);
    bindSingleton(table, "setPosition", &SoundManager::setPosition, sounds);
    bindSingleton(table, "createSoundEffect", &SoundManager::createSoundEffect, sounds);
    bindSingleton(table, "isEaxEnabled", &SoundManager::isEaxEnabled, sounds);
    // The game's sound catalogue and the protocol sounds' settings.
    bindSingleton(table, "loadClientFiles", &SoundManager::loadClientFiles, sounds);
    bindSingleton(table, "getAudioFileNameById", &SoundManager::getAudioFileNameById, sounds);
    bindSingleton(table, "getRandomSoundIds", &SoundManager::getRandomSoundIds, sounds);
    bindSingleton(table, "getSoundEffectType", &SoundManager::getSoundEffectType, sounds);
    bindSingleton(table, "refreshProtocolSoundSettings", &SoundManager::refreshProtocolSoundSettings, sounds);
    bindSingleton(table, "toggleDebugMode", &SoundManager::toggleDebugMode, sounds);
    bindSingleton(table, "isDebugMode", &SoundManager::isDebugMode, sounds);
}

} // namespace api
