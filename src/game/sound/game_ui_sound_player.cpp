/*
 * Passes the interface sound ids that widgets ask for to the sound manager.
 */
#include "game/sound/game_ui_sound_player.h"

#include "sound/sound_manager.h"

GameUISoundPlayer g_gameUISoundPlayer;

void GameUISoundPlayer::playUiSoundById(int soundId)
{
    g_sounds.playUiSoundById(soundId);
}
