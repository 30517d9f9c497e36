// The rule-violation messages (a report channel opened, a report taken back
// or cancelled, the reporting locked) and whether the player may report bugs.

#include "game/protocol/session/protocol_game.h"
#include "game/session/game.h"
#include "net/input_message.h"

void ProtocolGame::parseRuleViolationChannel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationChannel(msg->getU16());
}

void ProtocolGame::parseRuleViolationLock(const InputMessagePtr& /*msg*/)
{
    g_game.processRuleViolationLock();
}

void ProtocolGame::parseRuleViolationRemove(const InputMessagePtr& msg)
{
    g_game.processRuleViolationRemove(msg->getString());
}

void ProtocolGame::parseRuleViolationCancel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationCancel(msg->getString());
}

void ProtocolGame::parseBugReport(const InputMessagePtr& msg)
{
    g_game.setCanReportBugs(msg->getU8() != 0);
}
