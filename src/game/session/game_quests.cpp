// The quest log window's news, handed to the scripts as the server sent it.

#include "game/session/game_features.h"
#include "game/session/game_session_events.h"
#include "game/session/server_news.h"
#include "script/lua_value_casts.h"

using gamesession::raise;

void servernews::processQuestLog(const std::vector<QuestLogEntry>& quests)
{
    raise("onQuestLog", quests);
}

void servernews::processQuestLine(uint16_t questId, const std::vector<QuestMissionEntry>& missions)
{
    raise("onQuestLine", questId, missions);
}
