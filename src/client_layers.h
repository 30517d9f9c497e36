#pragma once

// The client's layers as the program composes them, before g_app.init: the
// script layer with the framework's bindings, g_client with the game's, and
// each layer handed to the application. Beside src/main.cpp, above every
// layer; a benchmark that runs the whole client in its process composes it
// the same way.

#include "api/framework/framework_bindings.h"
#include "api/game/game_bindings.h"
#include "core/app/application.h"
#include "game/client.h"
#include "graphics/app_graphics_layer.h"
#include "html/app_html_layer.h"
#include "net/app_network_layer.h"
#include "script/app_script_layer.h"
#include "sound/app_sound_layer.h"
#include "ui/app_ui_layer.h"

inline void registerClientLayers()
{
    g_appScriptLayer.setBindings(&api::registerFrameworkFunctions);
    g_client.setLuaFunctions(&api::registerGameFunctions);
    g_app.setLayers({.script = &g_appScriptLayer,
                     .graphics = &g_appGraphicsLayer,
                     .ui = &g_appInterfaceLayer,
                     .network = &g_appNetworkLayer,
                     .sound = &g_appSoundLayer,
                     .documents = &g_appDocumentLayer});
}
