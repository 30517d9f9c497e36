// The small server messages whose whole body is a read or two and one call:
// store indicators, bug reports, the offline-training dialog, walk cancels
// and locks, the attack the server ends, the rule-violation lock and
// channel, window and trade closings, and tutorial hints.

#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

constexpr Crv::Direction kLastDirection = Crv::NorthWest;

void raise(const std::string& event)
{
    g_lua.callGlobalField("g_game", event);
}

} // namespace

void ProtocolGame::parseStoreButtonIndicators(const InputMessagePtr& msg)
{
    msg->getU8();
    msg->getU8();
}

void ProtocolGame::parseBugReport(const InputMessagePtr& msg)
{
    g_game.setCanReportBugs(msg->getU8() != 0);
}

void ProtocolGame::parseMultiOfflineTrainingDialog(const InputMessagePtr& /*msg*/)
{
    if (m_localPlayer)
        m_localPlayer->openMultiOfflineTrainingDialog();
}

void ProtocolGame::parseCloseForgeWindow(const InputMessagePtr& /*msg*/)
{
    raise("onCloseForgeCloseWindows");
}

void ProtocolGame::parseRuleViolationLock(const InputMessagePtr& /*msg*/)
{
    g_game.processRuleViolationLock();
}

// A direction byte the client does not know cancels the step without
// turning the player: it would otherwise pick a sprite pattern that does
// not exist.
void ProtocolGame::parseCancelWalk(const InputMessagePtr& msg)
{
    const uint8_t direction = msg->getU8();
    g_game.processWalkCancel(direction <= kLastDirection ? Crv::Direction(direction) : Crv::InvalidDirection);
}

void ProtocolGame::parsePlayerCancelAttack(const InputMessagePtr& msg)
{
    const uint32_t sequence = g_game.getFeature(Crv::kFeatureAttackSequence) ? msg->getU32() : 0;
    g_game.processAttackCancel(sequence);
}

void ProtocolGame::parseWalkWait(const InputMessagePtr& msg)
{
    const uint16_t millis = msg->getU16();
    if (m_localPlayer)
        m_localPlayer->lockWalk(millis);
}

void ProtocolGame::parseCloseImbuementWindow(const InputMessagePtr& /*msg*/)
{
    raise("onCloseImbuementWindow");
}

void ProtocolGame::parseCloseNpcTrade(const InputMessagePtr& /*msg*/)
{
    g_game.processCloseNpcTrade();
}

void ProtocolGame::parseCloseTrade(const InputMessagePtr& /*msg*/)
{
    g_game.processCloseTrade();
}

void ProtocolGame::parseRuleViolationChannel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationChannel(msg->getU16());
}

void ProtocolGame::parseCloseChannel(const InputMessagePtr& msg)
{
    g_game.processCloseChannel(msg->getU16());
}

void ProtocolGame::parseTutorialHint(const InputMessagePtr& msg)
{
    g_game.processTutorialHint(msg->getU8());
}
