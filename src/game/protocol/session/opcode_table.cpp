// The server opcode table of the game protocol.

#include "game/protocol/session/opcode_table.h"

#include <array>

#include "game/protocol/chat/chat_messages.h"
#include "game/protocol/encyclopedia/encyclopedia_messages.h"
#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/store_market/store_market_messages.h"
#include "game/protocol/world/world_messages.h"
#include "game/session/game.h"

namespace gameopcodes {

namespace {

// The session's own parsers (login phase, pings, errors) are members of the
// protocol; every family's parsers are free functions of gameprotocol that the
// rows name directly.
template<void (ProtocolGame::*Parser)(const InputMessagePtr&)>
void run(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    (protocol.*Parser)(msg);
}

// The rows that only read past fields whose meaning the client does not use.

void readNothing(ProtocolGame& /*protocol*/, const InputMessagePtr& /*msg*/) {}

// Opcode 0xA8 uses this handler. All handlers in the table share one signature so that a row can
// hold any of them as a plain function pointer; the protocol parameter is left unnamed because
// nothing here needs it.
void dropU8(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // The value is thrown away and the call is made for its side effect alone: it moves the read
    // position one byte on, so that whatever is read next starts after this field.
    msg->getU8();
}

// Opcode 0xD9 uses this handler. The width is the whole contract of these functions: a read of one
// byte instead of two would leave the second byte to be taken for the start of whatever is read
// next.
void dropU16(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU16();
}

// Two rows share this handler: 0x9D on every version, and 0xE6 only while
// kFeaturePreyRerollsDropped is set. Without that feature 0xE6 goes to parsePreyFreeRerolls
// instead, so a change of width here must suit both opcodes.
void dropU32(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU32();
}

// Opcodes 0x98 and 0xE1 both point here, so their messages are taken to have the same layout. If
// one of them gains a field, it needs a handler of its own; a longer read here would also move the
// position too far for the other.
void dropPurchaseData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // Four bytes and then one, five in total. As both values are dropped, only the sum matters to
    // the read position, but separate reads keep the layout of the fields visible.
    msg->getU32();
    msg->getU8();
}

// Reached through 0xAF only for client versions above 1199, that is from 1200 on. Older clients
// take the same opcode to parseRuleViolationRemove, whose message is a different one, so this read
// must stay behind the gate in the row.
void dropExperienceTracker(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // Two 64-bit fields, 16 bytes in total. Whether they are signed makes no difference here,
    // because neither value is kept.
    msg->get64();
    msg->get64();
}

// A kind byte; kinds up to 2 carry a u16 more.
void readAnthem(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // The last kind that has a value after it; the comparison below includes it. A new kind with a
    // value must either fall within this limit or get a test of its own, or its two bytes stay
    // unread.
    constexpr uint8_t kLastKindWithValue = 2;
    // The kind is read inside the condition, so it is consumed whichever way the test goes. Kinds
    // 0, 1 and 2 take three bytes in all, the kind and the u16, while kind 3 and above end after
    // the single kind byte. An unconditional u16 read would run two bytes past the end of such a
    // message.
    if (msg->getU8() <= kLastKindWithValue)
        msg->getU16();
}

// A u32, a kind byte with one more byte for kind 1, and a closing byte.
void dropHouseAuctionMessage(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // Unlike the limit in readAnthem, this is compared for equality: kind 0 and kinds from 2 up
    // have no extra byte.
    constexpr uint8_t kKindWithExtraByte = 1;
    msg->getU32();
    // The message length depends on this byte: kind 1 takes 4 + 1 + 1 + 1 = 7 bytes, any other
    // kind 4 + 1 + 1 = 6. The test has to come between the u32 and the closing byte, because the
    // extra byte lies between the kind and the end.
    if (msg->getU8() == kKindWithExtraByte)
        msg->getU8();
    // Read for every kind, so it stays outside the condition. Moving it into the branch would
    // leave one byte unread for each kind other than 1.
    msg->getU8();
}

// Versions are client versions. A variant without a handler waits for its
// parser; until then its opcode takes the unknown-opcode branch.
constexpr Row kRows[] = {
    {0x0A,
     {{Gate::Kind::FeatureSet, Crv::kFeatureLoginPending}, "parsePendingGame", &run<&ProtocolGame::parsePendingGame>},
     {{}, "parseLogin", &run<&ProtocolGame::parseLogin>}},
    {0x0B, {{}, "parseGMActions", &run<&ProtocolGame::parseGMActions>}, {}},
    {0x0F, {{}, "parseEnterGame", &run<&ProtocolGame::parseEnterGame>}, {}},
    {0x11, {{}, "parseUpdateNeeded", &run<&ProtocolGame::parseUpdateNeeded>}, {}},
    {0x14, {{}, "parseLoginError", &run<&ProtocolGame::parseLoginError>}, {}},
    {0x15, {{}, "parseLoginAdvice", &run<&ProtocolGame::parseLoginAdvice>}, {}},
    {0x16, {{}, "parseLoginWait", &run<&ProtocolGame::parseLoginWait>}, {}},
    {0x17, {{}, "parseLogin", &run<&ProtocolGame::parseLogin>}, {}},
    {0x18, {{}, "parseSessionEnd", &run<&ProtocolGame::parseSessionEnd>}, {}},
    {0x19, {{}, "parseStoreButtonIndicators", &gameprotocol::parseStoreButtonIndicators}, {}},
    {0x1A, {{}, "parseBugReport", &gameprotocol::parseBugReport}, {}},
    {0x1B, {{}, "parseMultiOfflineTrainingDialog", &gameprotocol::parseMultiOfflineTrainingDialog}, {}},
    {0x1C, {{}, "parseNpcChatWindow", &gameprotocol::parseNpcChatWindow}, {}},
    {0x1D,
     {{Gate::Kind::FeatureSet, Crv::kFeatureClientPing}, "parsePing", &run<&ProtocolGame::parsePing>},
     {{}, "parsePingBack", &run<&ProtocolGame::parsePingBack>}},
    {0x1E,
     {{Gate::Kind::FeatureSet, Crv::kFeatureClientPing}, "parsePingBack", &run<&ProtocolGame::parsePingBack>},
     {{}, "parsePing", &run<&ProtocolGame::parsePing>}},
    {0x1F, {{}, "parseLoginChallenge", &run<&ProtocolGame::parseLoginChallenge>}, {}},
    {0x28, {{}, "parseDeath", &run<&ProtocolGame::parseDeath>}, {}},
    {0x29, {{}, "parseSupplyStash", &gameprotocol::parseSupplyStash}, {}},
    {0x2A, {{}, "parseSpecialContainer", &gameprotocol::parseSpecialContainer}, {}},
    {0x2B, {{}, "parsePartyAnalyzer", &gameprotocol::parsePartyAnalyzer}, {}},
    {0x32, {{}, "parseExtendedOpcode", &run<&ProtocolGame::parseExtendedOpcode>}, {}},
    {0x33, {{}, "parseChangeMapAwareRange", &gameprotocol::parseChangeMapAwareRange}, {}},
    {0x34, {{}, "parseAttachedEffect", &gameprotocol::parseAttachedEffect}, {}},
    {0x35, {{}, "parseDetachEffect", &gameprotocol::parseDetachEffect}, {}},
    {0x36, {{}, "parseCreatureShader", &gameprotocol::parseCreatureShader}, {}},
    {0x37, {{}, "parseMapShader", &gameprotocol::parseMapShader}, {}},
    {0x38, {{}, "parseCreatureTyping", &gameprotocol::parseCreatureTyping}, {}},
    {0x3C, {{}, "parseAttachedPaperdoll", &gameprotocol::parseAttachedPaperdoll}, {}},
    {0x3D, {{}, "parseDetachPaperdoll", &gameprotocol::parseDetachPaperdoll}, {}},
    {0x43, {{}, "parseFeatures", &run<&ProtocolGame::parseFeatures>}, {}},
    {0x4B, {{}, "parseFloorDescription", &gameprotocol::parseFloorDescription}, {}},
    {0x5B, {{}, "parseTaskBoardData", &gameprotocol::parseTaskBoardData}, {}},
    {0x5C, {{}, "parseWeaponProficiencyExperience", &gameprotocol::parseWeaponProficiencyExperience}, {}},
    {0x5D, {{}, "parseImbuementDurations", &gameprotocol::parseImbuementDurations}, {}},
    {0x5E, {{}, "parsePassiveCooldown", &gameprotocol::parsePassiveCooldown}, {}},
    {0x5F, {{}, "parseOpenWheelWindow", &gameprotocol::parseOpenWheelWindow}, {}},
    {0x61, {{}, "parseWarlordexData", &gameprotocol::parseWarlordexData}, {}},
    {0x62, {{}, "parseWarlordexSlots", &gameprotocol::parseWarlordexSlots}, {}},
    {0x63, {{}, "parseClientCheck", &run<&ProtocolGame::parseClientCheck>}, {}},
    {0x64, {{}, "parseMapDescription", &gameprotocol::parseMapDescription}, {}},
    {0x65, {{}, "parseMapMoveNorth", &gameprotocol::parseMapMoveNorth}, {}},
    {0x66, {{}, "parseMapMoveEast", &gameprotocol::parseMapMoveEast}, {}},
    {0x67, {{}, "parseMapMoveSouth", &gameprotocol::parseMapMoveSouth}, {}},
    {0x68, {{}, "parseMapMoveWest", &gameprotocol::parseMapMoveWest}, {}},
    {0x69, {{}, "parseUpdateTile", &gameprotocol::parseUpdateTile}, {}},
    {0x6A, {{}, "parseTileAddThing", &gameprotocol::parseTileAddThing}, {}},
    {0x6B, {{}, "parseTileTransformThing", &gameprotocol::parseTileTransformThing}, {}},
    {0x6C, {{}, "parseTileRemoveThing", &gameprotocol::parseTileRemoveThing}, {}},
    {0x6D, {{}, "parseCreatureMove", &gameprotocol::parseCreatureMove}, {}},
    {0x6E, {{}, "parseOpenContainer", &gameprotocol::parseOpenContainer}, {}},
    {0x6F, {{}, "parseCloseContainer", &gameprotocol::parseCloseContainer}, {}},
    {0x70, {{}, "parseContainerAddItem", &gameprotocol::parseContainerAddItem}, {}},
    {0x71, {{}, "parseContainerUpdateItem", &gameprotocol::parseContainerUpdateItem}, {}},
    {0x72, {{}, "parseContainerRemoveItem", &gameprotocol::parseContainerRemoveItem}, {}},
    {0x73, {{}, "parseWarlordexInfo", &gameprotocol::parseWarlordexInfo}, {}},
    {0x75, {{}, "parseClientEvent", &gameprotocol::parseClientEvent}, {}},
    {0x76, {{}, "parseEncyclopediaItemDetail", &gameprotocol::parseEncyclopediaItemDetail}, {}},
    {0x77, {{}, "parseInspectionState", &gameprotocol::parseInspectionState}, {}},
    {0x78, {{}, "parseAddInventoryItem", &gameprotocol::parseAddInventoryItem}, {}},
    {0x79, {{}, "parseRemoveInventoryItem", &gameprotocol::parseRemoveInventoryItem}, {}},
    {0x7A, {{}, "parseOpenNpcTrade", &gameprotocol::parseOpenNpcTrade}, {}},
    {0x7B, {{}, "parsePlayerGoods", &gameprotocol::parsePlayerGoods}, {}},
    {0x7C, {{}, "parseCloseNpcTrade", &gameprotocol::parseCloseNpcTrade}, {}},
    {0x7D, {{}, "parseOwnTrade", &gameprotocol::parseOwnTrade}, {}},
    {0x7E, {{}, "parseCounterTrade", &gameprotocol::parseCounterTrade}, {}},
    {0x7F, {{}, "parseCloseTrade", &gameprotocol::parseCloseTrade}, {}},
    {0x82, {{}, "parseWorldLight", &gameprotocol::parseWorldLight}, {}},
    {0x83, {{}, "parseMagicEffect", &gameprotocol::parseMagicEffect}, {}},
    {0x84,
     {{Gate::Kind::VersionAbove, 1319}, "parseRemoveMagicEffect", &gameprotocol::parseRemoveMagicEffect},
     {{}, "parseAnimatedText", &gameprotocol::parseAnimatedText}},
    {0x85,
     {{Gate::Kind::FeatureSet, Crv::kFeatureAnthemMessage}, "dropped as parseAnthem", &readAnthem},
     {{}, "parseDistanceMissile", &gameprotocol::parseDistanceMissile}},
    {0x86,
     {{Gate::Kind::VersionAbove, 1280}, "parseItemClasses", &gameprotocol::parseItemClasses},
     {{}, "parseCreatureMark", &gameprotocol::parseCreatureMark}},
    {0x87,
     {{Gate::Kind::VersionAbove, 1280}, "parseOpenForge", &gameprotocol::parseOpenForge},
     {{}, "parseTrappers", &gameprotocol::parseTrappers}},
    {0x88, {{}, "parseBrowseForgeHistory", &gameprotocol::parseBrowseForgeHistory}, {}},
    {0x89, {{}, "parseCloseForgeWindow", &gameprotocol::parseCloseForgeWindow}, {}},
    {0x8A,
     {{Gate::Kind::VersionAbove, 1280}, "parseForgeResult", &gameprotocol::parseForgeResult},
     {{}, "nothing", &readNothing}},
    {0x8B, {{}, "parseCreatureData", &gameprotocol::parseCreatureData}, {}},
    {0x8C, {{}, "parseCreatureHealth", &gameprotocol::parseCreatureHealth}, {}},
    {0x8D, {{}, "parseCreatureLight", &gameprotocol::parseCreatureLight}, {}},
    {0x8E, {{}, "parseCreatureOutfit", &gameprotocol::parseCreatureOutfit}, {}},
    {0x8F, {{}, "parseCreatureSpeed", &gameprotocol::parseCreatureSpeed}, {}},
    {0x90, {{}, "parseCreatureSkulls", &gameprotocol::parseCreatureSkulls}, {}},
    {0x91, {{}, "parseCreatureShields", &gameprotocol::parseCreatureShields}, {}},
    {0x92, {{}, "parseCreatureUnpass", &gameprotocol::parseCreatureUnpass}, {}},
    {0x93, {{}, "parseCreaturesMark", &gameprotocol::parseCreaturesMark}, {}},
    {0x94, {{}, "parsePlayerHelpers", &gameprotocol::parsePlayerHelpers}, {}},
    {0x95, {{}, "parseCreatureType", &gameprotocol::parseCreatureType}, {}},
    {0x96, {{}, "parseEditText", &gameprotocol::parseEditText}, {}},
    {0x97, {{}, "parseEditList", &gameprotocol::parseEditList}, {}},
    {0x98, {{}, "dropped as parseRequestPurchaseData", &dropPurchaseData}, {}},
    {0x9A, {{}, "nothing", &readNothing}, {}},
    {0x9B, {{}, "parseBlessDialog", &gameprotocol::parseBlessDialog}, {}},
    {0x9C, {{}, "parseBlessings", &gameprotocol::parseBlessings}, {}},
    {0x9D, {{}, "dropped as parsePreset", &dropU32}, {}},
    {0x9E, {{}, "parsePremiumTrigger", &gameprotocol::parsePremiumTrigger}, {}},
    {0x9F, {{}, "parsePlayerInfo", &gameprotocol::parsePlayerInfo}, {}},
    {0xA0, {{}, "parsePlayerStats", &gameprotocol::parsePlayerStats}, {}},
    {0xA1, {{}, "parsePlayerSkills", &gameprotocol::parsePlayerSkills}, {}},
    {0xA2, {{}, "parsePlayerState", &gameprotocol::parsePlayerState}, {}},
    {0xA3, {{}, "parsePlayerCancelAttack", &gameprotocol::parsePlayerCancelAttack}, {}},
    {0xA4, {{}, "parseSpellCooldown", &gameprotocol::parseSpellCooldown}, {}},
    {0xA5, {{}, "parseSpellGroupCooldown", &gameprotocol::parseSpellGroupCooldown}, {}},
    {0xA6, {{}, "parseMultiUseCooldown", &gameprotocol::parseMultiUseCooldown}, {}},
    {0xA7, {{}, "parsePlayerModes", &gameprotocol::parsePlayerModes}, {}},
    {0xA8, {{}, "dropped as parseSetStoreDeepLink", &dropU8}, {}},
    {0xA9, {{}, "parseRestingAreaState", &gameprotocol::parseRestingAreaState}, {}},
    {0xAA, {{}, "parseTalk", &gameprotocol::parseTalk}, {}},
    {0xAB, {{}, "parseChannelList", &gameprotocol::parseChannelList}, {}},
    {0xAC, {{}, "parseOpenChannel", &gameprotocol::parseOpenChannel}, {}},
    {0xAD, {{}, "parseOpenPrivateChannel", &gameprotocol::parseOpenPrivateChannel}, {}},
    {0xAE, {{}, "parseRuleViolationChannel", &gameprotocol::parseRuleViolationChannel}, {}},
    {0xAF,
     {{Gate::Kind::VersionAbove, 1199}, "dropped as parseExperienceTracker", &dropExperienceTracker},
     {{}, "parseRuleViolationRemove", &gameprotocol::parseRuleViolationRemove}},
    {0xB0, {{}, "parseRuleViolationCancel", &gameprotocol::parseRuleViolationCancel}, {}},
    {0xB1,
     {{Gate::Kind::VersionAbove, 1309}, "parseHighscores", &gameprotocol::parseHighscores},
     {{}, "parseRuleViolationLock", &gameprotocol::parseRuleViolationLock}},
    {0xB2, {{}, "parseOpenOwnPrivateChannel", &gameprotocol::parseOpenOwnPrivateChannel}, {}},
    {0xB3, {{}, "parseCloseChannel", &gameprotocol::parseCloseChannel}, {}},
    {0xB4, {{}, "parseTextMessage", &gameprotocol::parseTextMessage}, {}},
    {0xB5, {{}, "parseCancelWalk", &gameprotocol::parseCancelWalk}, {}},
    {0xB6, {{}, "parseWalkWait", &gameprotocol::parseWalkWait}, {}},
    {0xB7, {{}, "parseUnjustifiedStats", &gameprotocol::parseUnjustifiedStats}, {}},
    {0xB8, {{}, "parsePvpSituations", &gameprotocol::parsePvpSituations}, {}},
    {0xB9, {{}, "parseBestiaryTracker", &gameprotocol::parseBestiaryTracker}, {}},
    {0xBA, {{}, "parseTaskHuntingBasicData", &gameprotocol::parseTaskHuntingBasicData}, {}},
    {0xBB, {{}, "parseTaskHuntingData", &gameprotocol::parseTaskHuntingData}, {}},
    {0xBD, {{}, "parseWarlordexCooldownTimer", &gameprotocol::parseWarlordexCooldownTimer}, {}},
    {0xBE, {{}, "parseFloorChangeUp", &gameprotocol::parseFloorChangeUp}, {}},
    {0xBF, {{}, "parseFloorChangeDown", &gameprotocol::parseFloorChangeDown}, {}},
    {0xC0, {{}, "parseLootContainers", &gameprotocol::parseLootContainers}, {}},
    {0xC1, {{}, "parseMonkData", &gameprotocol::parseMonkData}, {}},
    {0xC3, {{}, "dropped as parseEncyclopediaHouseAuctionMessage", &dropHouseAuctionMessage}, {}},
    {0xC4, {{}, "parseWeaponProficiencyInfo", &gameprotocol::parseWeaponProficiencyInfo}, {}},
    {0xC6, {{}, "parseEncyclopediaHousesInfo", &gameprotocol::parseEncyclopediaHousesInfo}, {}},
    {0xC7, {{}, "parseEncyclopediaHouseList", &gameprotocol::parseEncyclopediaHouseList}, {}},
    {0xC8, {{}, "parseOpenOutfitWindow", &gameprotocol::parseOpenOutfitWindow}, {}},
    {0xCA, {{}, "parseSondralRestrictions", &gameprotocol::parseSondralRestrictions}, {}},
    {0xCC, {{}, "parseUpdateImpactTracker", &gameprotocol::parseUpdateImpactTracker}, {}},
    {0xCD, {{}, "parseItemsPrice", &gameprotocol::parseItemsPrice}, {}},
    {0xCE, {{}, "parseUpdateSupplyTracker", &gameprotocol::parseUpdateSupplyTracker}, {}},
    {0xCF, {{}, "parseUpdateLootTracker", &gameprotocol::parseUpdateLootTracker}, {}},
    {0xD0, {{}, "parseQuestTracker", &gameprotocol::parseQuestTracker}, {}},
    {0xD1, {{}, "parseKillTracker", &gameprotocol::parseKillTracker}, {}},
    {0xD2, {{}, "parseVipAdd", &gameprotocol::parseVipAdd}, {}},
    {0xD3, {{}, "parseVipState", &gameprotocol::parseVipState}, {}},
    {0xD4, {{}, "parseVipLogout", &gameprotocol::parseVipLogout}, {}},
    {0xD5, {{}, "parseBestiaryRaces", &gameprotocol::parseBestiaryRaces}, {}},
    {0xD6, {{}, "parseBestiaryOverview", &gameprotocol::parseBestiaryOverview}, {}},
    {0xD7, {{}, "parseBestiaryMonsterData", &gameprotocol::parseBestiaryMonsterData}, {}},
    {0xD8, {{}, "parseBestiaryCharmsData", &gameprotocol::parseBestiaryCharmsData}, {}},
    {0xD9, {{}, "dropped as parseBestiaryEntryChanged", &dropU16}, {}},
    {0xDA, {{}, "parseEncyclopediaCharacterInfo", &gameprotocol::parseEncyclopediaCharacterInfo}, {}},
    {0xDC, {{}, "parseTutorialHint", &gameprotocol::parseTutorialHint}, {}},
    {0xDD, {{}, "parseAutomapFlag", &gameprotocol::parseAutomapFlag}, {}},
    {0xDE, {{}, "parseDailyRewardCollectionState", &gameprotocol::parseDailyRewardCollectionState}, {}},
    {0xDF, {{}, "parseCoinBalance", &gameprotocol::parseCoinBalance}, {}},
    {0xE0, {{}, "parseStoreError", &gameprotocol::parseStoreError}, {}},
    {0xE1, {{}, "dropped as parseRequestPurchaseData", &dropPurchaseData}, {}},
    {0xE2, {{}, "parseOpenRewardWall", &gameprotocol::parseOpenRewardWall}, {}},
    {0xE4, {{}, "parseDailyReward", &gameprotocol::parseDailyReward}, {}},
    {0xE5, {{}, "parseRewardHistory", &gameprotocol::parseRewardHistory}, {}},
    {0xE6,
     {{Gate::Kind::FeatureSet, Crv::kFeaturePreyRerollsDropped}, "dropped u32", &dropU32},
     {{}, "parsePreyFreeRerolls", &gameprotocol::parsePreyFreeRerolls}},
    {0xE7, {{}, "parsePreyTimeLeft", &gameprotocol::parsePreyTimeLeft}, {}},
    {0xE8, {{}, "parsePreyData", &gameprotocol::parsePreyData}, {}},
    {0xE9, {{}, "parsePreyRerollPrice", &gameprotocol::parsePreyRerollPrice}, {}},
    {0xEA, {{}, "parseShowDescription", &gameprotocol::parseShowDescription}, {}},
    {0xEB, {{}, "parseImbuementWindow", &gameprotocol::parseImbuementWindow}, {}},
    {0xEC, {{}, "parseCloseImbuementWindow", &gameprotocol::parseCloseImbuementWindow}, {}},
    {0xED, {{}, "parseError", &run<&ProtocolGame::parseError>}, {}},
    {0xEE, {{}, "parseResourceBalance", &gameprotocol::parseResourceBalance}, {}},
    {0xEF, {{}, "parseWorldTime", &gameprotocol::parseWorldTime}, {}},
    {0xF0, {{}, "parseQuestLog", &gameprotocol::parseQuestLog}, {}},
    {0xF1, {{}, "parseQuestLine", &gameprotocol::parseQuestLine}, {}},
    {0xF2, {{}, "parseCoinBalanceUpdating", &gameprotocol::parseCoinBalanceUpdating}, {}},
    {0xF3, {{}, "parseChannelEvent", &gameprotocol::parseChannelEvent}, {}},
    {0xF4, {{}, "parseItemInfo", &gameprotocol::parseItemInfo}, {}},
    {0xF5, {{}, "parsePlayerInventory", &gameprotocol::parsePlayerInventory}, {}},
    {0xF6,
     {{Gate::Kind::VersionAbove, 1280}, "parseMarketEnter", &gameprotocol::parseMarketEnter},
     {{}, "parseMarketEnterOld", &gameprotocol::parseMarketEnterOld}},
    {0xF8, {{}, "parseMarketDetail", &gameprotocol::parseMarketDetail}, {}},
    {0xF9, {{}, "parseMarketBrowse", &gameprotocol::parseMarketBrowse}, {}},
    {0xFA, {{}, "parseModalDialog", &gameprotocol::parseModalDialog}, {}},
    {0xFB, {{}, "parseStore", &gameprotocol::parseStore}, {}},
    {0xFC, {{}, "parseStoreOffers", &gameprotocol::parseStoreOffers}, {}},
    {0xFD, {{}, "parseStoreTransactionHistory", &gameprotocol::parseStoreTransactionHistory}, {}},
    {0xFE, {{}, "parseCompleteStorePurchase", &gameprotocol::parseCompleteStorePurchase}, {}},
};

} // namespace

// Decides between the two variants of a row. The one field value serves two purposes, chosen by
// kind: a client version to compare with, or the number of a feature to look up. It reads the
// game's state on every call and keeps no result, so the answer follows a change of version or
// feature.
bool Gate::holds(const Game& game) const
{
    // There is no default label on purpose of clarity: each kind has its own case that returns,
    // and compilers that check switches over enumerations can point out a kind added without one.
    switch (kind) {
        case Kind::Always:
            return true;
        case Kind::VersionAbove:
            // The comparison is strict, so the value in a row is the last version that does not
            // pass. A gate of 1280 fails for client 1280 and holds from 1281. To open a variant
            // from version N on, the row must name N - 1.
            return game.getClientVersion() > value;
        case Kind::FeatureSet:
            // The rows store the feature as a plain number next to the version limits, so it is
            // cast back to the enumeration for the lookup. A version number under this kind would
            // compile just as well and ask for an unrelated feature, so kind and value must be
            // changed together.
            return game.getFeature(Crv::GameFeature(value));
    }
    // Reached only if kind holds a value outside the cases above. The gate then counts as closed
    // and selectVariant falls back to the row's other variant; the line also gives every path of
    // the function a return value.
    return false;
}

// Gives callers the whole table to walk through, in the order in which it is written.
std::span<const Row> rows()
{
    // The span copies nothing: it views the constant table, which has static storage, so it stays
    // valid for the whole run. The length is taken from the array, so an added row is included
    // without a count to maintain.
    return kRows;
}

// Turns the search for an opcode into one array access. Returns null for an opcode with no row, so
// a caller must test the result before using it. The gates are not looked at here; selectVariant
// does that.
const Row* findRow(uint8_t opcode)
{
    // The lambda runs once, on the first call, and every later call reuses the finished array. The
    // language guarantees that this initialization happens once even if several threads arrive
    // together. The index depends only on the constant table, never on the game's version or
    // features, so it needs no rebuilding.
    static const auto s_byOpcode = [] {
        // One slot for each value a byte can have. The empty braces set every slot to null, and
        // this is what marks an opcode without a row, such as 0x0C. Without them the slots with no
        // row would hold indeterminate pointers.
        std::array<const Row*, 256> byOpcode{};
        // The loop variable must be a reference: its address is stored, and the address of a copy
        // would dangle after the pass. The order of the rows does not matter, except that with two
        // rows for one opcode the later would silently replace the earlier. Two meanings of an
        // opcode therefore belong in one row as its two variants, as for 0x1D.
        for (const Row& row : kRows)
            byOpcode[row.opcode] = &row;
        return byOpcode;
    }();
    // No range check is needed: the opcode is a uint8_t, so it is at most 255, the last index of
    // the array.
    return s_byOpcode[opcode];
}

// Picks the parser for an opcode under the current version and features. Null means that the
// opcode has no row; a variant that is found may still have no handler, so a caller has to check
// both before calling it. The pointer leads into the constant table and stays valid, but the
// choice may not: after a change of features the same opcode can give the other variant, so look
// it up anew for each message.
const Variant* selectVariant(uint8_t opcode, const Game& game)
{
    const Row* row = findRow(opcode);
    // This test has to come before the gate is read, since an opcode without a row has no gate to
    // ask.
    if (!row)
        return nullptr;
    // The gated variant wins whenever its gate holds, and the other is the fallback. For 0x84,
    // client 1320 gets parseRemoveMagicEffect and client 1319 gets parseAnimatedText. For 0x1D and
    // 0x1E, kFeatureClientPing swaps the ping and ping-back parsers. Under a gate of kind Always
    // the second variant can never be returned, so a row with a single meaning leaves it empty.
    // The addresses taken are those of members of the table's row, not of temporaries.
    return row->gated.gate.holds(game) ? &row->gated : &row->otherwise;
}

} // namespace gameopcodes
