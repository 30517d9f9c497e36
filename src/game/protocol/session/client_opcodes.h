/*
 * Names the one-byte values that open messages to the game server, in the width sendClientMessage
 * takes for its opcode. The groups follow subject, not number, so neighbouring values can stand
 * far apart and a free value has to be looked for in every group. Three values, 0xCA, 0xE7 and
 * 0xED, carry two names each, so the byte alone does not give back the name, and both names of a
 * pair cannot be cases of one switch. Received opcodes are looked up apart from these, through
 * gameopcodes.
 */
#pragma once

// The opcodes of the messages the client sends to the game server.

#include <cstdint>

namespace clientopcodes {

// The session.
inline constexpr uint8_t kEnterGame = 0x0F;
inline constexpr uint8_t kLogout = 0x14;
inline constexpr uint8_t kPing = 0x1D;
inline constexpr uint8_t kPingBack = 0x1E;
// The login bound 0x32 in dispatch.cpp applies to received opcodes; it has the same value but is a
// separate constant, so changing one leaves the other.
inline constexpr uint8_t kExtendedOpcode = 0x32;
inline constexpr uint8_t kChangeFightModes = 0xA0;
inline constexpr uint8_t kDebugReport = 0xE8;

// Presence, walking and turning.
inline constexpr uint8_t kChangeMapAwareRange = 0x33;
inline constexpr uint8_t kAutoWalk = 0x64;
// The straight steps run clockwise from north, 0x65 to 0x68. A direction index of 0 to 3 can be
// added to this value, but 4 gives 0x69, which is kStop, so the diagonals need a base of their
// own.
inline constexpr uint8_t kWalkNorth = 0x65;
inline constexpr uint8_t kWalkEast = 0x66;
inline constexpr uint8_t kWalkSouth = 0x67;
inline constexpr uint8_t kWalkWest = 0x68;
inline constexpr uint8_t kStop = 0x69;
// The diagonals run clockwise too, from north-east at 0x6A to north-west at 0x6D; one further is
// kTutorialChangeVocation, not a step.
inline constexpr uint8_t kWalkNorthEast = 0x6A;
inline constexpr uint8_t kWalkSouthEast = 0x6B;
inline constexpr uint8_t kWalkSouthWest = 0x6C;
inline constexpr uint8_t kWalkNorthWest = 0x6D;
inline constexpr uint8_t kTutorialChangeVocation = 0x6E;
// Turns keep the order of the straight steps, each 0x0A above its step: 0x65 + 0x0A = 0x6F for
// north, 0x68 + 0x0A = 0x72 for west. There are no diagonal turns, and the value after west is
// kGmTeleport.
inline constexpr uint8_t kTurnNorth = 0x6F;
inline constexpr uint8_t kTurnEast = 0x70;
inline constexpr uint8_t kTurnSouth = 0x71;
inline constexpr uint8_t kTurnWest = 0x72;
inline constexpr uint8_t kGmTeleport = 0x73;
inline constexpr uint8_t kStartOfflineTraining = 0x74;

// Acting on things in the world.
inline constexpr uint8_t kEquipItem = 0x77;
inline constexpr uint8_t kMove = 0x78;
inline constexpr uint8_t kUseItem = 0x82;
inline constexpr uint8_t kUseItemWith = 0x83;
inline constexpr uint8_t kUseOnCreature = 0x84;
inline constexpr uint8_t kRotateItem = 0x85;
inline constexpr uint8_t kOnWrapItem = 0x8B;
inline constexpr uint8_t kLook = 0x8C;
inline constexpr uint8_t kLookCreature = 0x8D;

// Combat and looks.
inline constexpr uint8_t kAttack = 0xA1;
inline constexpr uint8_t kFollow = 0xA2;
inline constexpr uint8_t kCancelAttackAndFollow = 0xBE;
inline constexpr uint8_t kRequestOutfit = 0xD2;
inline constexpr uint8_t kChangeOutfit = 0xD3;
// The run from 0xD2 ends here; 0xD5 is kApplyImbuement, in the last group.
inline constexpr uint8_t kMountStatus = 0xD4;

// Catalogues, character information, task board, skill wheel, weapon
// proficiency and party analyser.
inline constexpr uint8_t kStatusTrackerBestiary = 0x2A;
inline constexpr uint8_t kPartyAnalyzerAction = 0x2B;
// 0x60, between this value and kOpenWheel, is taken by kImbuementDurations in the last group.
inline constexpr uint8_t kTaskBoardAction = 0x5F;
inline constexpr uint8_t kOpenWheel = 0x61;
inline constexpr uint8_t kApplyWheelPoints = 0x62;
inline constexpr uint8_t kEncyclopediaHouseAuction = 0xAD;
inline constexpr uint8_t kRequestWarlordexInfo = 0xAE;
inline constexpr uint8_t kRequestBossSlootInfo = 0xAF;
inline constexpr uint8_t kRequestBossSlotAction = 0xB0;
inline constexpr uint8_t kHighscoreInfo = 0xB1;
inline constexpr uint8_t kWeaponProficiency = 0xB3;
inline constexpr uint8_t kVaelSignsAction = 0xBA;
inline constexpr uint8_t kInspectionObject = 0xCD;
inline constexpr uint8_t kInspectCharacter = 0xCE;
inline constexpr uint8_t kRequestBestiary = 0xE1;
inline constexpr uint8_t kRequestBestiaryOverview = 0xE2;
inline constexpr uint8_t kRequestBestiarySearch = 0xE3;
inline constexpr uint8_t kBuyCharmRune = 0xE4;
inline constexpr uint8_t kEncyclopediaRequestCharacterInfo = 0xE5;
// Same byte as kRuleViolation below, so the opcode does not tell the two messages apart; changing
// one constant leaves the other at 0xE7.
inline constexpr uint8_t kWheelGemAction = 0xE7;
// Containers, trade, dialogs, chat, rule violations, party, VIP list, quests
// and reports.
inline constexpr uint8_t kStash = 0x28;
// The trade values from 0x79 to 0x80 are split between two groups: 0x7C and 0x7E to 0x80 here,
// 0x79 to 0x7B and 0x7D with the player actions.
inline constexpr uint8_t kCloseNpcTrade = 0x7C;
inline constexpr uint8_t kInspectTrade = 0x7E;
inline constexpr uint8_t kAcceptTrade = 0x7F;
inline constexpr uint8_t kRejectTrade = 0x80;
inline constexpr uint8_t kCloseContainer = 0x87;
inline constexpr uint8_t kUpContainer = 0x88;
inline constexpr uint8_t kEditText = 0x89;
inline constexpr uint8_t kEditList = 0x8A;
inline constexpr uint8_t kOpenContainerQuickLoot = 0x90;
inline constexpr uint8_t kQuickLootBlackWhiteList = 0x91;
inline constexpr uint8_t kRequestChannels = 0x97;
inline constexpr uint8_t kJoinChannel = 0x98;
inline constexpr uint8_t kLeaveChannel = 0x99;
inline constexpr uint8_t kOpenPrivateChannel = 0x9A;
inline constexpr uint8_t kOpenRuleViolation = 0x9B;
inline constexpr uint8_t kCloseRuleViolation = 0x9C;
inline constexpr uint8_t kCancelRuleViolation = 0x9D;
inline constexpr uint8_t kCloseNpcChannel = 0x9E;
inline constexpr uint8_t kInviteToParty = 0xA3;
inline constexpr uint8_t kJoinParty = 0xA4;
inline constexpr uint8_t kRevokeInvitation = 0xA5;
inline constexpr uint8_t kPassLeadership = 0xA6;
inline constexpr uint8_t kLeaveParty = 0xA7;
inline constexpr uint8_t kShareExperience = 0xA8;
inline constexpr uint8_t kOpenOwnChannel = 0xAA;
inline constexpr uint8_t kInviteToOwnChannel = 0xAB;
inline constexpr uint8_t kExcludeFromOwnChannel = 0xAC;
// The container refresh and the locating-spell restrictions share 0xCA.
inline constexpr uint8_t kRefreshContainer = 0xCA;
inline constexpr uint8_t kSondralRestrictions = 0xCA;
inline constexpr uint8_t kBrowseField = 0xCB;
inline constexpr uint8_t kSeekInContainer = 0xCC;
inline constexpr uint8_t kRequestTrackerQuestLog = 0xD0;
inline constexpr uint8_t kAddVip = 0xDC;
inline constexpr uint8_t kRemoveVip = 0xDD;
inline constexpr uint8_t kEditVip = 0xDE;
inline constexpr uint8_t kEditVipGroups = 0xDF;
inline constexpr uint8_t kBugReport = 0xE6;
// Shares 0xE7 with kWheelGemAction; kNewRuleViolation has a value of its own, 0xF2, so the two
// rule violation names are not interchangeable.
inline constexpr uint8_t kRuleViolation = 0xE7;
inline constexpr uint8_t kRequestQuestLog = 0xF0;
inline constexpr uint8_t kRequestQuestLine = 0xF1;
inline constexpr uint8_t kNewRuleViolation = 0xF2;
// Lies between the market's last value, 0xF8, and the store's first, 0xFA, so neither run has a
// free value next to it here.
inline constexpr uint8_t kAnswerModalDialog = 0xF9;
// Player actions: items, trade and speech.
inline constexpr uint8_t kTyping = 0x38;
inline constexpr uint8_t kInspectNpcTrade = 0x79;
inline constexpr uint8_t kBuyItem = 0x7A;
inline constexpr uint8_t kSellItem = 0x7B;
inline constexpr uint8_t kRequestTrade = 0x7D;
inline constexpr uint8_t kQuickLoot = 0x8F;
inline constexpr uint8_t kTalk = 0x96;
inline constexpr uint8_t kRequestItemInfo = 0xF3;

// Store, market, prey, forge, imbuement and rewards.
inline constexpr uint8_t kImbuementDurations = 0x60;
inline constexpr uint8_t kImbuementWindowAction = 0xB2;
inline constexpr uint8_t kForgeRequest = 0xBF;
inline constexpr uint8_t kForgeBrowseHistory = 0xC0;
inline constexpr uint8_t kRequestBless = 0xCF;
inline constexpr uint8_t kApplyImbuement = 0xD5;
inline constexpr uint8_t kClearImbuement = 0xD6;
inline constexpr uint8_t kCloseImbuingWindow = 0xD7;
inline constexpr uint8_t kOpenRewardWall = 0xD8;
inline constexpr uint8_t kOpenRewardHistory = 0xD9;
inline constexpr uint8_t kGetRewardDaily = 0xDA;
inline constexpr uint8_t kPreyAction = 0xEB;
// Both the prey window and the portable forge open with 0xED.
inline constexpr uint8_t kPreyRequest = 0xED;
inline constexpr uint8_t kOpenPortableForge = 0xED;
inline constexpr uint8_t kTransferCoins = 0xEF;
inline constexpr uint8_t kMarketLeave = 0xF4;
inline constexpr uint8_t kMarketBrowse = 0xF5;
inline constexpr uint8_t kMarketCreateOffer = 0xF6;
inline constexpr uint8_t kMarketCancelOffer = 0xF7;
inline constexpr uint8_t kMarketAcceptOffer = 0xF8;
inline constexpr uint8_t kOpenStore = 0xFA;
inline constexpr uint8_t kStoreRequest = 0xFB;
inline constexpr uint8_t kBuyStoreOffer = 0xFC;
inline constexpr uint8_t kOpenTransactionHistory = 0xFD;
// One below the largest value the byte holds; 0xFF has no name here.
inline constexpr uint8_t kRequestTransactionHistory = 0xFE;

} // namespace clientopcodes
