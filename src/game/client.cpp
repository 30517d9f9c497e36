// The game layer's start and stop: the subsystems of the game layer in the
// order they depend on each other, and the script table before them all.

#include "game/client.h"

#include <algorithm>

#include "game/assets/sprite_appearances.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/satellite_map.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/sound/game_sound_world.h"
#include "game/sound/game_ui_sound_player.h"
#include "game/ui/ui_map.h"
#include "game/ui/ui_sprite_source_adapter.h"
#include "game/world/paperdoll_manager.h"
#include "graphics/shader_manager.h"

namespace {

UISpriteSourceAdapter s_spriteSource;

void runSteps(const ClientSteps& steps)
{
    for (const ClientStep& step : steps)
        step.run();
}

} // namespace

Client::Client() : m_initSteps(makeInitSteps()), m_terminateSteps(makeTerminateSteps()) {}

ClientSteps Client::makeInitSteps()
{
    // The configuration comes before the map and minimap, which size their
    // floors by it; the interface reads sprites once the sprite file has its
    // manager.
    return {
        {"Client::registerLuaFunctions", [this] { registerLuaFunctions(); }},
        {"GameConfig::init", [] { g_gameConfig.init(); }},
        {"Map::init", [] { g_map.init(); }},
        {"Minimap::init", [] { g_minimap.init(); }},
        {"Game::init", [] { g_game.init(); }},
        {"ShaderManager::init", [] { g_shaders.init(); }},
        {"SpriteManager::init", [] { g_sprites.init(); }},
        {"SpriteAppearances::init", [] { g_spriteAppearances.init(); }},
        {"ThingTypeManager::init", [] { g_things.init(); }},
        {"setUISpriteSource", [] { setUISpriteSource(&s_spriteSource); }},
        {"setSoundWorld", [] { setSoundWorld(&g_gameSoundWorld); }},
        {"setUISoundPlayer", [] { setUISoundPlayer(&g_gameUISoundPlayer); }},
    };
}

ClientSteps Client::makeTerminateSteps()
{
    return {
        // The widgets' sounds and the sound system stop reaching into a game
        // that is going away.
        {"setUISoundPlayer", [] { setUISoundPlayer(nullptr); }},
        {"setSoundWorld", [] { setSoundWorld(nullptr); }},
        {"Client::releaseMapWidget", [this] { releaseMapWidget(); }},
        {"Game::terminate", [] { g_game.terminate(); }},
        {"Map::terminate", [] { g_map.terminate(); }},
        {"Minimap::terminate", [] { g_minimap.terminate(); }},
        // The chunk textures go before the graphics device does.
        {"SatelliteMap::clear", [] { g_satelliteMap.clear(); }},
        {"ThingTypeManager::terminate", [] { g_things.terminate(); }},
        // The interface stops reading sprites before their file closes.
        {"setUISpriteSource", [] { setUISpriteSource(nullptr); }},
        {"SpriteManager::terminate", [] { g_sprites.terminate(); }},
        {"SpriteAppearances::terminate", [] { g_spriteAppearances.terminate(); }},
        {"ShaderManager::terminate", [] { g_shaders.terminate(); }},
        {"PaperdollManager::clear", [] { g_paperdolls.clear(); }},
        {"GameConfig::terminate", [] { g_gameConfig.terminate(); }},
    };
}

void Client::init(const std::vector<std::string>& /*args*/)
{
    runSteps(m_initSteps);
}

void Client::terminate()
{
    runSteps(m_terminateSteps);
    // A later start publishes the game table again.
    m_registered = false;
}

void Client::registerLuaFunctions()
{
    if (m_registered || !m_registration)
        return;
    m_registration();
    m_registered = true;
}

void Client::setOwnBarsAlpha(float alpha)
{
    // Written so that a NaN from a script ends as 0 rather than passing the clamp.
    m_ownBarsAlpha = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}
