#pragma once

// The server messages of the chat and social family as free functions of the
// opcode table: speech and text messages, channels, NPC and player trade,
// dialogs, the VIP list and rule violations.

#include "net/input_message.h"

class ProtocolGame;

namespace gameprotocol {

// Speech, text messages and channels (talk.cpp). The message kind is the
// server's byte translated to the client's mode; a byte without a mode, or a
// mode the message cannot carry, fails the message.
void parseTalk(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTextMessage(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseChannelList(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseOpenChannel(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseOpenOwnPrivateChannel(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseOpenPrivateChannel(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseChannelEvent(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCloseChannel(ProtocolGame& protocol, const InputMessagePtr& msg);

// NPC and player trade (trade.cpp).
void parseOpenNpcTrade(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseNpcChatWindow(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseOwnTrade(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCounterTrade(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCloseNpcTrade(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCloseTrade(ProtocolGame& protocol, const InputMessagePtr& msg);

// Modal dialogs, text and list editors and the offline-training dialog
// (dialogs.cpp).
void parseModalDialog(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseEditText(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseEditList(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMultiOfflineTrainingDialog(ProtocolGame& protocol, const InputMessagePtr& msg);

// The VIP list (vip.cpp).
void parseVipAdd(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseVipState(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseVipLogout(ProtocolGame& protocol, const InputMessagePtr& msg);

// Rule violations and whether the player may report bugs
// (rule_violations.cpp).
void parseRuleViolationChannel(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseRuleViolationLock(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseRuleViolationRemove(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseRuleViolationCancel(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBugReport(ProtocolGame& protocol, const InputMessagePtr& msg);

} // namespace gameprotocol
