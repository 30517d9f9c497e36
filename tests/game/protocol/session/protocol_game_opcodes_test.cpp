// The server opcode table as data, row by row: which parser each opcode
// runs under which versions and features, the opcodes without a row, and
// every known row running a parser of its own.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_test_support.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/session_features.h"

namespace {

// One setting of the game to look the table up under. use() puts it into g_game, and
// gateProfiles() and the family rows below both hand out values of this type.
struct Profile
{
    uint16_t version;
    std::vector<Crv::GameFeature> features;
};

// Both sides of every version gate, with and without every gating feature.
std::vector<Profile> gateProfiles()
{
    // The result holds a bare and a fully gated entry for each version, so a row is looked up with
    // the gating features all off and all on. Combinations of only some of them are not built
    // here; the single-feature cases stand in GatedRowsFollowTheVersionOrTheFeature.
    std::vector<Profile> profiles;
    // A feature that starts to decide between variants belongs in this list, or the tests over all
    // profiles will look at its row with that feature off only.
    const std::vector<Crv::GameFeature> gating = {Crv::kFeatureClientPing, Crv::kFeatureLoginPending,
                                                  Crv::kFeatureAnthemMessage, Crv::kFeaturePreyRerollsDropped};
    // Only the client version is taken from the shared profiles. Their own features are left
    // behind, so the first entry of a pair has no features at all.
    for (const auto& profile : testsupport::kVersionProfiles) {
        profiles.push_back({profile.clientVersion, {}});
        profiles.push_back({profile.clientVersion, gating});
    }
    // The last version below a gate stands next to the first one above it: 1199 and 1200, 1309 and
    // 1310, 1319 and 1320. For the gate after 1280 the upper side here is 1309, and 1281 itself is
    // checked in the gated cases. These seven versions add fourteen profiles.
    for (const uint16_t version : {1199, 1200, 1280, 1309, 1310, 1319, 1320}) {
        profiles.push_back({version, {}});
        profiles.push_back({version, gating});
    }
    return profiles;
}

// The lookups read the version and the features from the global g_game, so a test calls use()
// first and then asks the table. The fixture holds no state of its own.
class OpcodeTableTest : public ::testing::Test
{
protected:
    // Must run before a lookup, as selectVariant() chooses by what g_game holds at that moment.
    void use(const Profile& profile)
    {
        // The single version of the profile fills both version fields of the shared profile type,
        // so the two cannot disagree in these tests.
        testsupport::applyProfile(g_game, {"profile", profile.version, profile.version, profile.features});
    }
    // g_game and g_gameConfig outlive the test. Without this reset the last profile of one test
    // would still be set when the next one starts.
    void TearDown() override
    {
        testsupport::resetVersions(g_game);
        g_gameConfig = GameConfig{};
    }

    // Gives the lookup as text so that a mismatch prints both parser names. An opcode without a
    // variant becomes "(no row)", which fails the comparison readably where reading through the
    // null pointer would crash.
    static std::string selected(uint8_t opcode)
    {
        const auto* variant = gameopcodes::selectVariant(opcode, g_game);
        return variant ? std::string(variant->parser) : "(no row)";
    }
};

TEST_F(OpcodeTableTest, RowsWithoutGatesRunTheirParserInEveryProfile)
{
    // These 170 opcodes and the twelve of the gated test make up the 182 that have a row. An
    // opcode that gains a gate moves from here to the gated cases; a new opcode is added to one of
    // the two and taken out of the set in OpcodesWithoutARowAreTheUnknownOnes. The text is the
    // variant's label, which for messages that are only read away is "nothing" or starts with
    // "dropped as".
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
    // The profile is the outer loop because it changes global state: it is applied once and the
    // whole list is then looked up under it.
    for (const auto& profile : gateProfiles()) {
        use(profile);
        for (const auto& row : rows) {
            // The opcode is cast to int because a uint8_t would be streamed as a character.
            // std::dec goes back to decimal, or the version and the feature count would come out
            // in hex.
            SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(row.opcode) << std::dec << " at "
                                            << profile.version << " with " << profile.features.size() << " features");
            // EXPECT and not ASSERT, so one run reports all rows that differ. selected() returns a
            // std::string, which makes this a comparison of the text and not of two pointers.
            EXPECT_EQ(selected(row.opcode), row.parser);
        }
    }
}

TEST_F(OpcodeTableTest, GatedRowsFollowTheVersionOrTheFeature)
{
    using F = std::vector<Crv::GameFeature>;
    // A version gate takes two cases at neighbouring versions: 0x86 is still the creature mark at
    // 1280 and becomes the item classes at 1281. A feature gate is switched at the old version
    // 860, where the feature alone can make the difference. For 0x85 and 0xE6 the bare case is at
    // 1412, which shows that a high version does not switch them. With the client ping feature
    // 0x1D and 0x1E trade their parsers, so both opcodes are listed in both states.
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
        // Applied anew for each case, since neighbouring cases differ in just the version or the
        // feature.
        use({c.version, c.features});
        EXPECT_EQ(selected(c.opcode), c.parser);
    }
}

TEST_F(OpcodeTableTest, OpcodesWithoutARowAreTheUnknownOnes)
{
    // A set, so its size can be used for the row count below even if an opcode were listed twice.
    std::set<int> withoutRow;
    // Both ends belong to the range; {0x10, 0x10} is a single opcode. The ten ranges hold 60
    // opcodes, and the 14 single ones after them bring the set to 74.
    const std::pair<int, int> ranges[] = {{0x00, 0x09}, {0x0C, 0x0E}, {0x10, 0x10}, {0x12, 0x13}, {0x20, 0x27},
                                          {0x2C, 0x31}, {0x39, 0x3B}, {0x3E, 0x42}, {0x44, 0x4A}, {0x4C, 0x5A}};
    for (const auto& [first, last] : ranges) {
        for (int opcode = first; opcode <= last; ++opcode)
            withoutRow.insert(opcode);
    }
    for (const int opcode : {0x60, 0x74, 0x80, 0x81, 0x99, 0xBC, 0xC2, 0xC5, 0xC9, 0xCB, 0xDB, 0xE3, 0xF7, 0xFF})
        withoutRow.insert(opcode);
    // The counter is an int because a uint8_t wraps from 255 to 0 and the loop would not end.
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        // Comparing the two conditions catches both directions: a listed opcode that has gained a
        // row, and an unlisted one that has lost its row.
        EXPECT_EQ(gameopcodes::findRow(uint8_t(opcode)) == nullptr, withoutRow.count(opcode) == 1);
    }
    // 256 less the 74 opcodes above leaves 182 rows. A second row for the same opcode would go
    // unnoticed by the lookups above but makes this count too high.
    EXPECT_EQ(gameopcodes::rows().size(), 256 - withoutRow.size());
    // Starts below the lowest possible opcode, so that a first row for opcode 0 would pass the
    // comparison too.
    int previous = -1;
    for (const auto& row : gameopcodes::rows()) {
        // Strictly greater, so equal neighbours fail as well as rows out of order.
        EXPECT_GT(row.opcode, previous) << "rows in opcode order, one per opcode";
        previous = row.opcode;
    }
}

// A row the families below name, and the profile that selects its variant.
// An ungated row has one variant, so the profile only matters for gated ones.
struct FamilyRow
{
    // Only names the row in the trace of a failure; the check itself does not group by it.
    const char* family;
    uint8_t opcode;
    // Rows added by opcode alone are looked up at 1412 without features. A row whose wanted
    // variant lies below a gate has to bring its own version.
    Profile profile = {1412, {}};
    // The parser the profile selects, where the family pins it.
    const char* parser = nullptr;
};

// The rows each family of messages relies on. What each parser reads and
// does is tested through the dispatcher in the family's own message tests.
std::vector<FamilyRow> familyRows()
{
    using F = std::vector<Crv::GameFeature>;
    std::vector<FamilyRow> rows;
    // Adds rows with the default profile and no pinned parser. The opcodes come in as int and are
    // cast, because a braced initializer does not accept the narrowing to uint8_t.
    const auto add = [&rows](const char* family, std::initializer_list<int> opcodes) {
        for (const int opcode : opcodes)
            rows.push_back({family, uint8_t(opcode)});
    };
    add("world and creature updates",
        {0x4B, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0xBE, 0xBF, 0x34, 0x35,
         0x36, 0x38, 0x3C, 0x3D, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95});
    // The creature mark up to 1280; above it the row is the item classes.
    rows.push_back({"world and creature updates", 0x86, {1280, {}}, "parseCreatureMark"});
    add("containers", {0x6E, 0x6F, 0x70, 0x71, 0x72});
    add("vip", {0xD2, 0xD3, 0xD4});
    add("effects and player state",
        {0x37, 0x5E, 0x78, 0x79, 0x7B, 0x82, 0x83, 0x9F, 0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xA6, 0xA7, 0xEF, 0xF5});
    // The two sides of the gate at 1320 are two variants of one opcode. Both are listed, so each
    // must have a handler of its own.
    rows.push_back({"effects and player state", 0x84, {1319, {}}});
    rows.push_back({"effects and player state", 0x84, {1320, {}}});
    rows.push_back({"effects and player state", 0x85, {1412, {}}, "parseDistanceMissile"});
    add("store", {0xDF, 0xE0, 0xEE, 0xF2, 0xFD, 0xFE});
    add("prey and trackers", {0x29, 0x2B, 0xC0, 0xCC, 0xCD, 0xCE, 0xE7, 0xE9});
    // The same version twice: here the feature selects the variant, first the free rerolls and
    // then the one that drops a u32.
    rows.push_back({"prey and trackers", 0xE6, {1412, {}}});
    rows.push_back({"prey and trackers", 0xE6, {1412, F{Crv::kFeaturePreyRerollsDropped}}});
    add("quests", {0xCA, 0xF0, 0xF1});
    // Most of these could use the default profile. 0x87 and 0xAF carry 1280 and 1199 because the
    // variants meant here are the ones below their gates.
    const struct
    {
        uint8_t opcode;
        uint16_t version;
    } minor[] = {{0x2A, 1412}, {0x33, 1412}, {0x87, 1280}, {0xA9, 1412}, {0xAF, 1199}, {0xB0, 1412}, {0xB7, 1412},
                 {0xB8, 1412}, {0xC1, 1412}, {0xC6, 1412}, {0xC7, 1412}, {0xDD, 1412}, {0xEA, 1412}};
    for (const auto& row : minor)
        rows.push_back({"minor features", row.opcode, {row.version, {}}});
    add("task board", {0x5B, 0xBB});
    add("market browse and store pages", {0xF8, 0xF9, 0xFB, 0xFC});
    add("bestiary and boss catalogue", {0x61, 0x62, 0x73, 0xB9, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9});
    // 0xCE, 0xD2, 0xE7 and 0xE9 are also in the families above. That is allowed because the same
    // profile selects the same variant for them.
    add("quest trackers and prey slot", {0xCF, 0xD0, 0xD1, 0xE8, 0xCE, 0xD2, 0xE7, 0xE9});
    add("wheel, race and events", {0x5C, 0x5F, 0x75, 0xBA, 0xBD, 0xC4});
    add("imbuements", {0x5D, 0xEB});
    add("character encyclopedia", {0xDA});
    return rows;
}

} // namespace

// Every row a family relies on runs its parser rather than the unknown-opcode
// branch, and a handler of its own: a row wired to a neighbour's parser would
// still run one. Two families naming the same row select the same variant.
TEST_F(OpcodeTableTest, TheFamiliesRowsRunTheirParsers)
{
    // Remembers which variant was the first to use a handler, over all families and profiles of
    // the loop.
    std::map<gameopcodes::Handler, const gameopcodes::Variant*> owners;
    for (const auto& row : familyRows()) {
        SCOPED_TRACE(testing::Message() << row.family << ": opcode 0x" << std::hex << int(row.opcode) << std::dec
                                        << " at " << row.profile.version << " with " << row.profile.features.size()
                                        << " features");
        use(row.profile);
        const auto* variant = gameopcodes::selectVariant(row.opcode, g_game);
        // ASSERT, because the lines below read through the pointer. A missing variant therefore
        // ends the whole test at that row.
        ASSERT_NE(variant, nullptr);
        if (row.parser) {
            EXPECT_EQ(variant->parser, row.parser);
        }
        // Checked before the handler becomes a key of the map; otherwise two variants without a
        // handler would be reported as sharing one.
        ASSERT_NE(variant->handler, nullptr);
        // emplace() leaves an existing entry alone, so owner is the earlier variant when the
        // handler was already there. 0xCE comes up in two families with the same variant and
        // passes. 0x84 at 1319 and at 1320 gives two variants, which would fail if they had one
        // handler between them.
        const auto [owner, first] = owners.emplace(variant->handler, variant);
        EXPECT_TRUE(first || owner->second == variant) << "a handler shared with the row of " << owner->second->parser;
    }
}

// Under every profile each row's selected variant has a parser name and runs a
// handler; the dropping and "nothing" variants run small readers of their own.
// No known opcode is left to the unknown-opcode branch.
TEST_F(OpcodeTableTest, EverySelectedVariantRunsAHandler)
{
    for (const auto& profile : gateProfiles()) {
        use(profile);
        // Goes through the table itself and not through a list in the test, so a new row is
        // covered without a change here. What its parser should be is for the lists above to say.
        for (const auto& row : gameopcodes::rows()) {
            SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(row.opcode) << std::dec << " at "
                                            << profile.version << " with " << profile.features.size() << " features");
            const auto* variant = gameopcodes::selectVariant(row.opcode, g_game);
            // A row whose gates leave a gap, with no variant for some version or feature, shows up
            // here as null.
            ASSERT_NE(variant, nullptr);
            EXPECT_FALSE(variant->parser.empty());
            EXPECT_NE(variant->handler, nullptr) << variant->parser << " has no handler";
        }
    }
}
