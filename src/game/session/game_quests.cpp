// The quest log window's news, handed to the scripts as the server sent it.

#include "game/session/game.h"
#include "game/session/game_session_events.h"
#include "script/lua_value_casts.h"

using gamesession::raise;

void Game::processQuestLog(const std::vector<QuestLogEntry>& quests)
{
    raise("onQuestLog", quests);
}

void Game::processQuestLine(uint16_t questId, const std::vector<QuestMissionEntry>& missions)
{
    raise("onQuestLine", questId, missions);
}
