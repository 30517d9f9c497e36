// The session's entries for the inspection state, the bestiary and the boss
// catalogue: each hands the decoded values to the scripts as one g_game
// event, records in their script forms, and keeps nothing.

#include "game/session/game_features.h"
#include "game/session/game_session_events.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "script/lua_value_casts.h"

using gamesession::raise;

void servernews::processInspectionState(uint32_t playerId, uint8_t state)
{
    raise("onInspectionState", playerId, state);
}

void servernews::processParseBestiaryRaces(const std::vector<EncyclopediaBestiaryRace>& races)
{
    raise("onParseBestiaryRaces", races);
}

void servernews::processParseBestiaryOverview(const std::string& title,
                                              const std::vector<BestiaryOverviewMonsters>& monsters, uint16_t value)
{
    raise("onParseBestiaryOverview", title, monsters, value);
}

void servernews::processUpdateBestiaryMonsterData(const BestiaryMonsterData& data)
{
    raise("onUpdateBestiaryMonsterData", data);
}

void servernews::processUpdateBestiaryCharmsData(const BestiaryCharmsData& data)
{
    raise("onUpdateBestiaryCharmsData", data);
}

void servernews::processWarlordexInfo(const std::vector<WarlordexData>& bosses)
{
    raise("onParseSendWarlordex", bosses);
}

void servernews::processWarlordexSlots(const WarlordexSlotsData& slots)
{
    raise("onParseWarlordexSlots", slots);
}
