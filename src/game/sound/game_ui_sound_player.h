#pragma once

#include "ui/ui_sound_player.h"

// The widgets' interface sounds, played from the game's sound catalogue.
// Registered with the widgets while the game layer runs.
class GameUISoundPlayer final : public UISoundPlayer
{
public:
    void playUiSoundById(int soundId) override;
};

extern GameUISoundPlayer g_gameUISoundPlayer;
