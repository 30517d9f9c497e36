#pragma once

#include <cstdint>

namespace Crv {

// The client-side kind of a chat or text message. The protocol maps the
// server's own numbering onto these; speech bubbles read them for their
// header, colour and display time. The numbers are stable: scripts pass them
// as plain integers.
enum MessageMode : uint8_t {
    MessageNone = 0,
    MessageSay = 1,
    MessageWhisper = 2,
    MessageYell = 3,
    MessagePrivateFrom = 4,
    MessagePrivateTo = 5,
    MessageChannelManagement = 6,
    MessageChannel = 7,
    MessageChannelHighlight = 8,
    MessageSpell = 9,
    MessageNpcFrom = 10,
    MessageNpcTo = 11,
    MessageGamemasterBroadcast = 12,
    MessageGamemasterChannel = 13,
    MessageGamemasterPrivateFrom = 14,
    MessageGamemasterPrivateTo = 15,
    MessageLogin = 16,
    MessageWarning = 17,
    MessageGame = 18,
    MessageFailure = 19,
    MessageLook = 20,
    MessageDamageDealt = 21,
    MessageDamageReceived = 22,
    MessageHeal = 23,
    MessageExperience = 24,
    MessageDamageOthers = 25,
    MessageHealOthers = 26,
    MessageExperienceOthers = 27,
    MessageStatus = 28,
    MessageLoot = 29,
    MessageTradeNpc = 30,
    MessageGuild = 31,
    MessagePartyManagement = 32,
    MessageParty = 33,
    MessageMonsterSay = 34,
    MessageMonsterYell = 35,
    MessageReport = 36,
    MessageHotkeyUse = 37,
    MessageTutorialHint = 38,
    MessageThankYou = 39,
    MessageMarket = 40,
    MessageMana = 41,
    MessageBeyondLast = 42,
    MessageBarkLow = 43,
    MessageBarkLoud = 44,
    MessageRed = 45,
    MessageBlue = 46,
    MessageComplaintChannel = 47,
    MessageComplaintAnswer = 48,
    MessageComplaintContinue = 49,
    MessageGameHighlight = 50,
    MessageNpcFromStartBlock = 51,
    MessageAttention = 52,
    MessageBoostedCreature = 53,
    MessageOfflineTraining = 54,
    MessageTransaction = 55,
    MessagePotion = 56,
    MessageLast = MessagePotion,
    MessageInvalid = 255,
};

} // namespace Crv
