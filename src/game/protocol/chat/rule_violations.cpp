// The rule-violation messages (a report channel opened, a report taken back
// or cancelled, the reporting locked) and whether the player may report bugs.

#include "game/protocol/chat/chat_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game.h"
#include "game/session/server_news.h"
#include "net/input_message.h"

void gameprotocol::parseRuleViolationChannel(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    servernews::processRuleViolationChannel(msg->getU16());
}

void gameprotocol::parseRuleViolationLock(ProtocolGame& /*protocol*/, const InputMessagePtr& /*msg*/)
{
    g_game.processRuleViolationLock();
}

void gameprotocol::parseRuleViolationRemove(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    servernews::processRuleViolationRemove(msg->getString());
}

void gameprotocol::parseRuleViolationCancel(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    servernews::processRuleViolationCancel(msg->getString());
}

void gameprotocol::parseBugReport(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    g_game.setCanReportBugs(msg->getU8() != 0);
}
