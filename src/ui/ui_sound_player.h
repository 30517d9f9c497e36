#pragma once

// What widgets ask of the sound system: play a user-interface sound by id.
// The sound layer sits beside the widgets, so it registers its player here at
// start-up; until then (and in programs without sound) the sounds are silent.
class UISoundPlayer
{
public:
    virtual ~UISoundPlayer() = default;
    virtual void playUiSoundById(int /*soundId*/) {}
};

// The registered player, or the silent one; never null.
UISoundPlayer& uiSoundPlayer();
// Null restores the silent player. The player must outlive its registration.
void setUISoundPlayer(UISoundPlayer* player);
