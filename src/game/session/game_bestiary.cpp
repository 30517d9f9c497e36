// The session's entries for the inspection state, the bestiary and the boss
// catalogue: each hands the decoded values to the scripts as one g_game
// event, records in their script forms, and keeps nothing.

#include "game/session/game.h"
#include "game/session/game_session_events.h"
#include "game/session/game_value_casts.h"
#include "script/lua_value_casts.h"

using gamesession::raise;

void Game::processInspectionState(uint32_t playerId, uint8_t state)
{
    raise("onInspectionState", playerId, state);
}

void Game::processParseBestiaryRaces(const std::vector<EncyclopediaBestiaryRace>& races)
{
    raise("onParseBestiaryRaces", races);
}

void Game::processParseBestiaryOverview(const std::string& title, const std::vector<BestiaryOverviewMonsters>& monsters,
                                        uint16_t value)
{
    raise("onParseBestiaryOverview", title, monsters, value);
}

void Game::processUpdateBestiaryMonsterData(const BestiaryMonsterData& data)
{
    raise("onUpdateBestiaryMonsterData", data);
}

void Game::processUpdateBestiaryCharmsData(const BestiaryCharmsData& data)
{
    raise("onUpdateBestiaryCharmsData", data);
}

void Game::processWarlordexInfo(const std::vector<WarlordexData>& bosses)
{
    raise("onParseSendWarlordex", bosses);
}

void Game::processWarlordexSlots(const WarlordexSlotsData& slots)
{
    raise("onParseWarlordexSlots", slots);
}
