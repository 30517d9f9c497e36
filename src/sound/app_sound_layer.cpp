/*
 * Hands each life-cycle call straight to g_sounds; the layer itself keeps no state.
 */
#include "sound/app_sound_layer.h"

#include "sound/sound_manager.h"

AppSoundLayer g_appSoundLayer;

void AppSoundLayer::prepare()
{
    g_sounds.beginOpeningDevice();
}

void AppSoundLayer::init()
{
    g_sounds.init();
}

void AppSoundLayer::poll()
{
    g_sounds.poll();
}

void AppSoundLayer::terminate()
{
    g_sounds.terminate();
}
