#pragma once

#include "core/app/app_layers.h"

// The sound engine's steps in the application's life cycle and loops.
class AppSoundLayer final : public SoundLayer
{
public:
    void prepare() override;
    void init() override;
    void poll() override;
    void terminate() override;
};

extern AppSoundLayer g_appSoundLayer;
