// The server's answers to the player's walking and fighting: a cancelled
// step, a walk lock, the attack the server ends, the counts of unjustified
// kills and the open PvP situations.

#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"

namespace {

constexpr Crv::Direction kLastDirection = Crv::NorthWest;

} // namespace

// A direction byte the client does not know cancels the step without
// turning the player: it would otherwise pick a sprite pattern that does
// not exist.
void gameprotocol::parseCancelWalk(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t direction = msg->getU8();
    g_game.processWalkCancel(direction <= kLastDirection ? Crv::Direction(direction) : Crv::InvalidDirection);
}

void gameprotocol::parsePlayerCancelAttack(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t sequence = g_game.getFeature(Crv::kFeatureAttackSequence) ? msg->getU32() : 0;
    g_game.combat().processAttackCancel(sequence);
}

void gameprotocol::parseWalkWait(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t millis = msg->getU16();
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        player->lockWalk(millis);
}

void gameprotocol::parseUnjustifiedStats(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    UnjustifiedPoints points;
    points.killsDay = msg->getU8();
    points.killsDayRemaining = msg->getU8();
    points.killsWeek = msg->getU8();
    points.killsWeekRemaining = msg->getU8();
    points.killsMonth = msg->getU8();
    points.killsMonthRemaining = msg->getU8();
    points.skullTime = msg->getU8();
    g_game.combat().setUnjustifiedPoints(points);
}

void gameprotocol::parsePvpSituations(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    g_game.combat().setOpenPvpSituations(msg->getU8());
}
