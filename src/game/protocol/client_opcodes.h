/*
 * Names the first byte of each message the client can send, so that senders do not have to write
 * raw numbers. The constants are grouped by purpose, not by value, so neighbouring numbers may
 * stand in different groups: 0x32 is under the session and 0x33 under walking. No two constants
 * share a value, and a new one has to be checked against all the groups, not just its own. The
 * values are agreed with the server, so changing one changes what the server understands.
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
inline constexpr uint8_t kExtendedOpcode = 0x32;
inline constexpr uint8_t kChangeFightModes = 0xA0;
inline constexpr uint8_t kDebugReport = 0xE8;

// Presence, walking and turning.
inline constexpr uint8_t kChangeMapAwareRange = 0x33;
inline constexpr uint8_t kAutoWalk = 0x64;
// The straight steps run clockwise from north, 0x65 to 0x68. The diagonals do the same from
// north-east, but start at 0x6A because kStop takes the value between.
inline constexpr uint8_t kWalkNorth = 0x65;
inline constexpr uint8_t kWalkEast = 0x66;
inline constexpr uint8_t kWalkSouth = 0x67;
inline constexpr uint8_t kWalkWest = 0x68;
inline constexpr uint8_t kStop = 0x69;
inline constexpr uint8_t kWalkNorthEast = 0x6A;
inline constexpr uint8_t kWalkSouthEast = 0x6B;
inline constexpr uint8_t kWalkSouthWest = 0x6C;
inline constexpr uint8_t kWalkNorthWest = 0x6D;
inline constexpr uint8_t kTutorialChangeVocation = 0x6E;
// Turns use the same clockwise order as the straight steps, so south is 0x6F + 2 = 0x71.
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
inline constexpr uint8_t kMountStatus = 0xD4;

// Player actions: items, trade and speech.
inline constexpr uint8_t kTyping = 0x38;
inline constexpr uint8_t kInspectNpcTrade = 0x79;
inline constexpr uint8_t kBuyItem = 0x7A;
inline constexpr uint8_t kSellItem = 0x7B;
inline constexpr uint8_t kRequestTrade = 0x7D;
inline constexpr uint8_t kQuickLoot = 0x8F;
inline constexpr uint8_t kTalk = 0x96;
inline constexpr uint8_t kRequestItemInfo = 0xF3;

} // namespace clientopcodes
