#pragma once

// What the party analyser's message holds, as the session hands it on to the
// scripts: three leading values, the members' totals and their names, each
// list in the server's order.

#include <cstdint>
#include <vector>

#include "game/session/game_records.h"

struct PartyAnalyzerUpdate
{
    uint32_t firstValue = 0;
    uint32_t secondValue = 0;
    uint8_t thirdValue = 0;
    std::vector<PartyMemberData> members;
    std::vector<PartyMemberName> names;

    bool operator==(const PartyAnalyzerUpdate&) const = default;
};
