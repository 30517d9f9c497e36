// The server opcode table as data, row by row: which parser each opcode
// runs under which versions and features, the opcodes without a row, and
// the rows still waiting for their parsers.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/game_test_support.h"
#include "game/protocol/protocol_game_opcodes.h"
#include "game/protocol/session_features.h"

namespace {

struct Profile
{
    uint16_t version;
    std::vector<Crv::GameFeature> features;
};

// Both sides of every version gate, with and without every gating feature.
std::vector<Profile> gateProfiles()
{
    std::vector<Profile> profiles;
    const std::vector<Crv::GameFeature> gating = {Crv::kFeatureClientPing, Crv::kFeatureLoginPending,
                                                  Crv::kFeatureAnthemMessage, Crv::kFeaturePreyRerollsDropped};
    for (const auto& profile : testsupport::kVersionProfiles) {
        profiles.push_back({profile.clientVersion, {}});
        profiles.push_back({profile.clientVersion, gating});
    }
    for (const uint16_t version : {1199, 1200, 1280, 1309, 1310, 1319, 1320}) {
        profiles.push_back({version, {}});
        profiles.push_back({version, gating});
    }
    return profiles;
}

class OpcodeTableTest : public ::testing::Test
{
protected:
    void use(const Profile& profile)
    {
        testsupport::applyProfile(g_game, {"profile", profile.version, profile.version, profile.features});
    }
    void TearDown() override
    {
        testsupport::resetVersions(g_game);
        g_gameConfig = GameConfig{};
    }

    static std::string selected(uint8_t opcode)
    {
        const auto* variant = gameopcodes::selectVariant(opcode, g_game);
        return variant ? std::string(variant->parser) : "(no row)";
    }
};

TEST_F(OpcodeTableTest, RowsWithoutGatesRunTheirParserInEveryProfile)
{
    const struct
    {
        uint8_t opcode;
        const char* parser;
    } rows[] = {
        {0x0B, "parseGMActions"},
        {0x0F, "parseEnterGame"},
        {0x11, "parseUpdateNeeded"},
        {0x14, "parseLoginError"},
        {0x15, "parseLoginAdvice"},
        {0x16, "parseLoginWait"},
        {0x17, "parseLogin"},
        {0x18, "parseSessionEnd"},
        {0x19, "parseStoreButtonIndicators"},
        {0x1A, "parseBugReport"},
        {0x1B, "parseMultiOfflineTrainingDialog"},
        {0x1C, "parseNpcChatWindow"},
        {0x1F, "parseLoginChallenge"},
        {0x28, "parseDeath"},
        {0x29, "parseSupplyStash"},
        {0x2A, "parseSpecialContainer"},
        {0x2B, "parsePartyAnalyzer"},
        {0x32, "parseExtendedOpcode"},
        {0x33, "parseChangeMapAwareRange"},
        {0x34, "parseAttachedEffect"},
        {0x35, "parseDetachEffect"},
        {0x36, "parseCreatureShader"},
        {0x37, "parseMapShader"},
        {0x38, "parseCreatureTyping"},
        {0x3C, "parseAttachedPaperdoll"},
        {0x3D, "parseDetachPaperdoll"},
        {0x43, "parseFeatures"},
        {0x4B, "parseFloorDescription"},
        {0x5B, "parseTaskBoardData"},
        {0x5C, "parseWeaponProficiencyExperience"},
        {0x5D, "parseImbuementDurations"},
        {0x5E, "parsePassiveCooldown"},
        {0x5F, "parseOpenWheelWindow"},
        {0x61, "parseWarlordexData"},
        {0x62, "parseWarlordexSlots"},
        {0x63, "parseClientCheck"},
        {0x64, "parseMapDescription"},
        {0x65, "parseMapMoveNorth"},
        {0x66, "parseMapMoveEast"},
        {0x67, "parseMapMoveSouth"},
        {0x68, "parseMapMoveWest"},
        {0x69, "parseUpdateTile"},
        {0x6A, "parseTileAddThing"},
        {0x6B, "parseTileTransformThing"},
        {0x6C, "parseTileRemoveThing"},
        {0x6D, "parseCreatureMove"},
        {0x6E, "parseOpenContainer"},
        {0x6F, "parseCloseContainer"},
        {0x70, "parseContainerAddItem"},
        {0x71, "parseContainerUpdateItem"},
        {0x72, "parseContainerRemoveItem"},
        {0x73, "parseWarlordexInfo"},
        {0x75, "parseClientEvent"},
        {0x76, "parseEncyclopediaItemDetail"},
        {0x77, "parseInspectionState"},
        {0x78, "parseAddInventoryItem"},
        {0x79, "parseRemoveInventoryItem"},
        {0x7A, "parseOpenNpcTrade"},
        {0x7B, "parsePlayerGoods"},
        {0x7C, "parseCloseNpcTrade"},
        {0x7D, "parseOwnTrade"},
        {0x7E, "parseCounterTrade"},
        {0x7F, "parseCloseTrade"},
        {0x82, "parseWorldLight"},
        {0x83, "parseMagicEffect"},
        {0x88, "parseBrowseForgeHistory"},
        {0x89, "parseCloseForgeWindow"},
        {0x8B, "parseCreatureData"},
        {0x8C, "parseCreatureHealth"},
        {0x8D, "parseCreatureLight"},
        {0x8E, "parseCreatureOutfit"},
        {0x8F, "parseCreatureSpeed"},
        {0x90, "parseCreatureSkulls"},
        {0x91, "parseCreatureShields"},
        {0x92, "parseCreatureUnpass"},
        {0x93, "parseCreaturesMark"},
        {0x94, "parsePlayerHelpers"},
        {0x95, "parseCreatureType"},
        {0x96, "parseEditText"},
        {0x97, "parseEditList"},
        {0x98, "dropped as parseRequestPurchaseData"},
        {0x9A, "nothing"},
        {0x9B, "parseBlessDialog"},
        {0x9C, "parseBlessings"},
        {0x9D, "dropped as parsePreset"},
        {0x9E, "parsePremiumTrigger"},
        {0x9F, "parsePlayerInfo"},
        {0xA0, "parsePlayerStats"},
        {0xA1, "parsePlayerSkills"},
        {0xA2, "parsePlayerState"},
        {0xA3, "parsePlayerCancelAttack"},
        {0xA4, "parseSpellCooldown"},
        {0xA5, "parseSpellGroupCooldown"},
        {0xA6, "parseMultiUseCooldown"},
        {0xA7, "parsePlayerModes"},
        {0xA8, "dropped as parseSetStoreDeepLink"},
        {0xA9, "parseRestingAreaState"},
        {0xAA, "parseTalk"},
        {0xAB, "parseChannelList"},
        {0xAC, "parseOpenChannel"},
        {0xAD, "parseOpenPrivateChannel"},
        {0xAE, "parseRuleViolationChannel"},
        {0xB0, "parseRuleViolationCancel"},
        {0xB2, "parseOpenOwnPrivateChannel"},
        {0xB3, "parseCloseChannel"},
        {0xB4, "parseTextMessage"},
        {0xB5, "parseCancelWalk"},
        {0xB6, "parseWalkWait"},
        {0xB7, "parseUnjustifiedStats"},
        {0xB8, "parsePvpSituations"},
        {0xB9, "parseBestiaryTracker"},
        {0xBA, "parseTaskHuntingBasicData"},
        {0xBB, "parseTaskHuntingData"},
        {0xBD, "parseWarlordexCooldownTimer"},
        {0xBE, "parseFloorChangeUp"},
        {0xBF, "parseFloorChangeDown"},
        {0xC0, "parseLootContainers"},
        {0xC1, "parseMonkData"},
        {0xC3, "dropped as parseEncyclopediaHouseAuctionMessage"},
        {0xC4, "parseWeaponProficiencyInfo"},
        {0xC6, "parseEncyclopediaHousesInfo"},
        {0xC7, "parseEncyclopediaHouseList"},
        {0xC8, "parseOpenOutfitWindow"},
        {0xCA, "parseSondralRestrictions"},
        {0xCC, "parseUpdateImpactTracker"},
        {0xCD, "parseItemsPrice"},
        {0xCE, "parseUpdateSupplyTracker"},
        {0xCF, "parseUpdateLootTracker"},
        {0xD0, "parseQuestTracker"},
        {0xD1, "parseKillTracker"},
        {0xD2, "parseVipAdd"},
        {0xD3, "parseVipState"},
        {0xD4, "parseVipLogout"},
        {0xD5, "parseBestiaryRaces"},
        {0xD6, "parseBestiaryOverview"},
        {0xD7, "parseBestiaryMonsterData"},
        {0xD8, "parseBestiaryCharmsData"},
        {0xD9, "dropped as parseBestiaryEntryChanged"},
        {0xDA, "parseEncyclopediaCharacterInfo"},
        {0xDC, "parseTutorialHint"},
        {0xDD, "parseAutomapFlag"},
        {0xDE, "parseDailyRewardCollectionState"},
        {0xDF, "parseCoinBalance"},
        {0xE0, "parseStoreError"},
        {0xE1, "dropped as parseRequestPurchaseData"},
        {0xE2, "parseOpenRewardWall"},
        {0xE4, "parseDailyReward"},
        {0xE5, "parseRewardHistory"},
        {0xE7, "parsePreyTimeLeft"},
        {0xE8, "parsePreyData"},
        {0xE9, "parsePreyRerollPrice"},
        {0xEA, "parseShowDescription"},
        {0xEB, "parseImbuementWindow"},
        {0xEC, "parseCloseImbuementWindow"},
        {0xED, "parseError"},
        {0xEE, "parseResourceBalance"},
        {0xEF, "parseWorldTime"},
        {0xF0, "parseQuestLog"},
        {0xF1, "parseQuestLine"},
        {0xF2, "parseCoinBalanceUpdating"},
        {0xF3, "parseChannelEvent"},
        {0xF4, "parseItemInfo"},
        {0xF5, "parsePlayerInventory"},
        {0xF8, "parseMarketDetail"},
        {0xF9, "parseMarketBrowse"},
        {0xFA, "parseModalDialog"},
        {0xFB, "parseStore"},
        {0xFC, "parseStoreOffers"},
        {0xFD, "parseStoreTransactionHistory"},
        {0xFE, "parseCompleteStorePurchase"},
    };
    for (const auto& profile : gateProfiles()) {
        use(profile);
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(row.opcode) << std::dec << " at "
                                            << profile.version << " with " << profile.features.size() << " features");
            EXPECT_EQ(selected(row.opcode), row.parser);
        }
    }
}

TEST_F(OpcodeTableTest, GatedRowsFollowTheVersionOrTheFeature)
{
    using F = std::vector<Crv::GameFeature>;
    const struct
    {
        uint8_t opcode;
        uint16_t version;
        F features;
        const char* parser;
    } cases[] = {
        {0x0A, 860, {}, "parseLogin"},
        {0x0A, 860, {Crv::kFeatureLoginPending}, "parsePendingGame"},
        {0x1D, 860, {}, "parsePingBack"},
        {0x1D, 860, {Crv::kFeatureClientPing}, "parsePing"},
        {0x1E, 860, {}, "parsePing"},
        {0x1E, 860, {Crv::kFeatureClientPing}, "parsePingBack"},
        {0x84, 1319, {}, "parseAnimatedText"},
        {0x84, 1320, {}, "parseRemoveMagicEffect"},
        {0x85, 1412, {}, "parseDistanceMissile"},
        {0x85, 860, {Crv::kFeatureAnthemMessage}, "dropped as parseAnthem"},
        {0x86, 1280, {}, "parseCreatureMark"},
        {0x86, 1281, {}, "parseItemClasses"},
        {0x87, 1280, {}, "parseTrappers"},
        {0x87, 1281, {}, "parseOpenForge"},
        {0x8A, 1280, {}, "nothing"},
        {0x8A, 1281, {}, "parseForgeResult"},
        {0xAF, 1199, {}, "parseRuleViolationRemove"},
        {0xAF, 1200, {}, "dropped as parseExperienceTracker"},
        {0xB1, 1309, {}, "parseRuleViolationLock"},
        {0xB1, 1310, {}, "parseHighscores"},
        {0xE6, 1412, {}, "parsePreyFreeRerolls"},
        {0xE6, 860, {Crv::kFeaturePreyRerollsDropped}, "dropped u32"},
        {0xF6, 1280, {}, "parseMarketEnterOld"},
        {0xF6, 1281, {}, "parseMarketEnter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(c.opcode) << std::dec << " at " << c.version);
        use({c.version, c.features});
        EXPECT_EQ(selected(c.opcode), c.parser);
    }
}

TEST_F(OpcodeTableTest, OpcodesWithoutARowAreTheUnknownOnes)
{
    std::set<int> withoutRow;
    const std::pair<int, int> ranges[] = {{0x00, 0x09}, {0x0C, 0x0E}, {0x10, 0x10}, {0x12, 0x13}, {0x20, 0x27},
                                          {0x2C, 0x31}, {0x39, 0x3B}, {0x3E, 0x42}, {0x44, 0x4A}, {0x4C, 0x5A}};
    for (const auto& [first, last] : ranges) {
        for (int opcode = first; opcode <= last; ++opcode)
            withoutRow.insert(opcode);
    }
    for (const int opcode : {0x60, 0x74, 0x80, 0x81, 0x99, 0xBC, 0xC2, 0xC5, 0xC9, 0xCB, 0xDB, 0xE3, 0xF7, 0xFF})
        withoutRow.insert(opcode);
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(gameopcodes::findRow(uint8_t(opcode)) == nullptr, withoutRow.count(opcode) == 1);
    }
    EXPECT_EQ(gameopcodes::rows().size(), 256 - withoutRow.size());
    int previous = -1;
    for (const auto& row : gameopcodes::rows()) {
        EXPECT_GT(row.opcode, previous) << "rows in opcode order, one per opcode";
        previous = row.opcode;
    }
}

// The map, floor, tile and creature-move rows and the creature update rows
// run their parsers rather than the unknown-opcode branch.
TEST_F(OpcodeTableTest, TheWorldAndCreatureUpdateRowsRunTheirParsers)
{
    for (const int opcode :
         {0x4B, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0xBE, 0xBF, 0x34, 0x35,
          0x36, 0x38, 0x3C, 0x3D, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
    }
    // The creature mark up to 1280; above it the row is the item classes.
    use({1280, {}});
    EXPECT_EQ(selected(0x86), "parseCreatureMark");
    EXPECT_NE(gameopcodes::selectVariant(0x86, g_game)->handler, nullptr);
}

// The container rows run their parsers.
TEST_F(OpcodeTableTest, TheContainerRowsRunTheirParsers)
{
    for (const int opcode : {0x6E, 0x6F, 0x70, 0x71, 0x72}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
    }
}

// The VIP rows run their parsers.
TEST_F(OpcodeTableTest, TheVipRowsRunTheirParsers)
{
    for (const int opcode : {0xD2, 0xD3, 0xD4}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
    }
}

} // namespace

// The effect, missile and player state rows run their parsers, on both
// sides of their gates, each a handler of its own: a row wired to a
// neighbour's parser would still run one. What each parser reads and does is
// tested through the dispatcher in the effect and player state tests.
TEST_F(OpcodeTableTest, TheEffectAndPlayerStateRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode :
         {0x37, 0x5E, 0x78, 0x79, 0x7B, 0x82, 0x83, 0x9F, 0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xA6, 0xA7, 0xEF, 0xF5}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
    for (const uint16_t version : {1319, 1320}) {
        use({version, {}});
        const auto handler = gameopcodes::selectVariant(0x84, g_game)->handler;
        EXPECT_NE(handler, nullptr) << version;
        EXPECT_TRUE(handlers.insert(handler).second) << version;
    }
    use({1412, {}});
    EXPECT_EQ(selected(0x85), "parseDistanceMissile");
    const auto missile = gameopcodes::selectVariant(0x85, g_game)->handler;
    EXPECT_NE(missile, nullptr);
    EXPECT_TRUE(handlers.insert(missile).second);
}

// The store's balance, purchase and history rows run their parsers, each a
// handler of its own. What each reads is tested in the store message tests.
TEST_F(OpcodeTableTest, TheStoreRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0xDF, 0xE0, 0xEE, 0xF2, 0xFD, 0xFE}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
}

// The prey and tracker rows run their parsers, each a handler of its own,
// 0xE6 on both sides of feature 97. What each reads is tested in the prey and
// tracker message tests.
TEST_F(OpcodeTableTest, ThePreyAndTrackerRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0x29, 0x2B, 0xC0, 0xCC, 0xCD, 0xCE, 0xE7, 0xE9}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
    for (const bool dropped : {false, true}) {
        use({1412, dropped ? std::vector<Crv::GameFeature>{Crv::kFeaturePreyRerollsDropped}
                           : std::vector<Crv::GameFeature>{}});
        const auto handler = gameopcodes::selectVariant(0xE6, g_game)->handler;
        EXPECT_NE(handler, nullptr) << dropped;
        EXPECT_TRUE(handlers.insert(handler).second) << dropped;
    }
}

// The locating-spell and quest log rows run their parsers, each a handler of
// its own. What each reads is tested in the quest message tests.
TEST_F(OpcodeTableTest, TheQuestRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0xCA, 0xF0, 0xF1}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
}

// The minor feature rows run their parsers, each a handler of its own, on
// their side of the version gates. What each reads is tested in the minor
// message tests.
TEST_F(OpcodeTableTest, TheMinorFeatureRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    const struct
    {
        uint8_t opcode;
        uint16_t version;
    } rows[] = {{0x2A, 1412}, {0x33, 1412}, {0x87, 1280}, {0xA9, 1412}, {0xAF, 1199}, {0xB0, 1412}, {0xB7, 1412},
                {0xB8, 1412}, {0xC1, 1412}, {0xC6, 1412}, {0xC7, 1412}, {0xDD, 1412}, {0xEA, 1412}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(row.opcode) << std::dec << " at "
                                        << row.version);
        use({row.version, {}});
        const auto* variant = gameopcodes::selectVariant(row.opcode, g_game);
        ASSERT_NE(variant, nullptr);
        EXPECT_NE(variant->handler, nullptr);
        EXPECT_TRUE(handlers.insert(variant->handler).second) << "a handler shared with another row";
    }
}

// The task board and hunting-task slot rows run their parsers, each a handler
// of its own. What each reads is tested in the task board message tests.
TEST_F(OpcodeTableTest, TheTaskBoardRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0x5B, 0xBB}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
}

// The market browse and item detail rows and the store category and offer
// page rows run their parsers.
TEST_F(OpcodeTableTest, TheMarketBrowseAndStorePageRowsRunTheirParsers)
{
    for (const auto& profile : gateProfiles()) {
        use(profile);
        for (const int opcode : {0xF8, 0xF9, 0xFB, 0xFC}) {
            SCOPED_TRACE(testing::Message() << profile.version << " " << opcode);
            const auto* variant = gameopcodes::selectVariant(uint8_t(opcode), g_game);
            ASSERT_NE(variant, nullptr);
            EXPECT_NE(variant->handler, nullptr);
        }
    }
}

// The bestiary, charm and boss catalogue rows run their parsers, each a
// handler of its own. What each reads is tested in the bestiary message tests.
TEST_F(OpcodeTableTest, TheBestiaryAndBossCatalogueRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0x61, 0x62, 0x73, 0xB9, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
}

// The quest, loot and kill tracker rows and the prey slot row run their
// parsers, each a handler of its own and none a neighbour's. What each reads
// is tested in the quest tracker and prey slot tests.
TEST_F(OpcodeTableTest, TheQuestTrackerAndPreySlotRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0xCF, 0xD0, 0xD1, 0xE8, 0xCE, 0xD2, 0xE7, 0xE9}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
}

// The skill wheel, hunting-task race, boss cooldown, client event and weapon
// proficiency rows run their parsers, each a handler of its own. What each
// reads is tested in the wheel, race and event message tests.
TEST_F(OpcodeTableTest, TheWheelRaceAndEventRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0x5C, 0x5F, 0x75, 0xBA, 0xBD, 0xC4}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
}

// The imbuement window and imbuement tracker rows run their parsers.
TEST_F(OpcodeTableTest, TheImbuementRowsRunTheirParsers)
{
    for (const auto& profile : gateProfiles()) {
        use(profile);
        for (const int opcode : {0x5D, 0xEB}) {
            SCOPED_TRACE(testing::Message() << profile.version << " " << opcode);
            const auto* variant = gameopcodes::selectVariant(uint8_t(opcode), g_game);
            ASSERT_NE(variant, nullptr);
            EXPECT_NE(variant->handler, nullptr);
        }
    }
}

// The character encyclopedia row runs its parser on every profile. What it
// reads is tested in the encyclopedia message tests.
TEST_F(OpcodeTableTest, TheEncyclopediaCharacterInfoRowRunsItsParser)
{
    for (const auto& profile : gateProfiles()) {
        use(profile);
        SCOPED_TRACE(profile.version);
        const auto* variant = gameopcodes::selectVariant(0xDA, g_game);
        ASSERT_NE(variant, nullptr);
        EXPECT_NE(variant->handler, nullptr);
    }
}
