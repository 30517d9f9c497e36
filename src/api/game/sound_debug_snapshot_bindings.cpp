// g_sounds, the game table's addition: the engine's debug snapshot, whose
// records take the game's script forms (positions of map squares).

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "sound/sound_manager.h"

namespace api {

void bindSoundDebugSnapshot()
{
    bindSingleton("g_sounds", "getDebugSnapshot", &SoundManager::getDebugSnapshot, &g_sounds);
}

} // namespace api
