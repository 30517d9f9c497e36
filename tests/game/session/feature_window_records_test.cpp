// The script forms of the blessing dialog, daily reward and forge records on
// a real Lua state: the exact keys of each table, the forge configuration's
// convergence keys, 64-bit prices kept whole, nested arrays of groups, and
// empty lists present as empty tables.

#include <gtest/gtest.h>

#include <string>

#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/session/record_forms_test_support.h"
#include "script/lua_test_support.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

// Adds nothing to its base and only gives these tests their suite name. A test hands a record to
// keysPushed or describePushed, and then reads the resulting table from script code under the name
// pushed. That name stands for the record pushed last, so evalString and evalBool must come after
// the push they are about.
class FeatureWindowRecordsTest : public testsupport::RecordFormsTest
{
};

// Gives the number fields different values, so a value stored under another field's key can be
// noticed. The flag decides two things: whether the two convergence price lists have rows, and
// hasConvergence itself. The convergence dust values 6 and 8 are set either way, which lets the
// test tell a key left out because of the flag from one left out because its value is zero.
ForgeConfigData configWith(bool convergence)
{
    ForgeConfigData config;
    // The first price needs more than 32 bits: cut to 32 bits, 10000000000 would become
    // 1410065408. Class 2 has no tiers, so a nested empty list is covered as well.
    config.classPrices = {{1, {{1, 10000000000ull}, {2, 25}}}, {2, {}}};
    config.fusionGrades = {{1, 3}};
    if (convergence) {
        // This is 2^53 - 1, the top of the range in which a double still holds each whole number
        // exactly.
        config.convergenceFusionPrices = {{3, 9007199254740991ull}};
        config.convergenceTransferPrices = {{4, 7}};
    }
    config.dustPercent = 1;
    config.dustToSliver = 2;
    config.sliverToCore = 3;
    config.dustPercentUpgrade = 4;
    config.maxDustLevel = 300;
    config.maxDustCap = 65535;
    config.normalDustFusion = 5;
    config.convergenceDustFusion = 6;
    config.normalDustTransfer = 7;
    config.convergenceDustTransfer = 8;
    config.fusionChanceBase = 9;
    config.fusionChanceImproved = 10;
    config.fusionReduceTierLoss = 11;
    config.hasConvergence = convergence;
    return config;
}

} // namespace

// Pushes the same configuration twice, first without convergence and then with it. The first key
// list has 16 names and the second has 18, the difference being convergenceDustFusion and
// convergenceDustTransfer.
TEST_F(FeatureWindowRecordsTest, TheForgeConfigurationHasItsConvergenceKeysOnlyWithConvergence)
{
    // The names are in alphabetical order and joined by commas, so a new key has to be inserted at
    // its sorted place, here and in the longer list below.
    const std::string common = "classPrices,convergenceFusionPrices,convergenceTransferPrices,dustPercent,"
                               "dustPercentUpgrade,dustToSliver,fusionChanceBase,fusionChanceImproved,"
                               "fusionGrades,fusionReduceTierLoss,hasConvergence,maxDustCap,maxDustLevel,"
                               "normalDustFusion,normalDustTransfer,sliverToCore";
    // Without convergence the two dust values are absent even when the record
    // holds them, while the two price lists are present and empty.
    EXPECT_EQ(keysPushed(configWith(false)), common);
    EXPECT_EQ(evalString("describe(pushed.convergenceFusionPrices) .. describe(pushed.convergenceTransferPrices)"),
              "{}{}");
    // In Lua nil == false is false, so this also fails when the key is missing.
    EXPECT_TRUE(evalBool("pushed.hasConvergence == false"));
    // Each class becomes a row of its own with classId and tiers, and each price a row with tier
    // and price. The pair {2, 25} of class 1 therefore ends as {price=25,tier=2}.
    EXPECT_EQ(evalString("describe(pushed.classPrices)"),
              "{[1]={classId=1,tiers={[1]={price=10000000000,tier=1},[2]={price=25,tier=2}}},"
              "[2]={classId=2,tiers={}}}");
    EXPECT_TRUE(evalBool("pushed.classPrices[1].tiers[1].price == 10000000000"));
    // math.type exists from Lua 5.3 on. Where it is nil the first half of the condition passes the
    // check; elsewhere the price must have the integer subtype, which the equality above would not
    // notice, because there a float of the same value compares equal.
    EXPECT_TRUE(evalBool("math.type == nil or math.type(pushed.classPrices[1].tiers[1].price) == 'integer'"));
    EXPECT_EQ(evalString("describe(pushed.fusionGrades)"), "{[1]={radiantCores=3,tier=1}}");

    // The text is kept for the last check of the test. The next line pushes a fresh copy, and the
    // script checks after it read that copy.
    const std::string withConvergence = describePushed(configWith(true));
    EXPECT_EQ(keysPushed(configWith(true)), "classPrices,convergenceDustFusion,convergenceDustTransfer,"
                                            "convergenceFusionPrices,convergenceTransferPrices,dustPercent,"
                                            "dustPercentUpgrade,dustToSliver,fusionChanceBase,fusionChanceImproved,"
                                            "fusionGrades,fusionReduceTierLoss,hasConvergence,maxDustCap,"
                                            "maxDustLevel,normalDustFusion,normalDustTransfer,sliverToCore");
    EXPECT_TRUE(evalBool("pushed.hasConvergence == true"));
    // The normal dust values are 5 and 7, so a mix-up of the normal and convergence fields would
    // show here.
    EXPECT_TRUE(evalBool("pushed.convergenceDustFusion == 6 and pushed.convergenceDustTransfer == 8"));
    // Lua computes 2^53 - 1 in doubles without loss, so the comparison is exact. A price rounded
    // up to 2^53 would fail it.
    EXPECT_TRUE(evalBool("pushed.convergenceFusionPrices[1].price == 2^53 - 1"));
    EXPECT_TRUE(evalBool("pushed.maxDustCap == 65535 and pushed.fusionReduceTierLoss == 11"));
    EXPECT_NE(withConvergence.find("convergenceTransferPrices={[1]={price=7,tier=4}}"), std::string::npos);
}

// Covers the window, one result and one history entry. The rows are filled by position, so
// reordering the fields of these records changes what the literals mean.
TEST_F(FeatureWindowRecordsTest, ForgeWindowResultAndHistoryTables)
{
    ForgeOpenData open;
    open.fusionItems = {{3000, 2, 65535}};
    // Two groups, one with a single item and one with three. The groups must stay apart in the
    // script form and not run together into four items.
    open.convergenceFusion = {{{10, 1, 1}}, {{11, 0, 2}, {12, 3, 4}, {13, 9, 1}}};
    open.transfers = {{{{20, 5, 1}}, {{21, 0, 3}}}};
    open.dustLevel = 100;
    // convergenceTransfers was not filled above and is still expected as an empty table.
    EXPECT_EQ(describePushed(open),
              "{convergenceFusion={[1]={[1]={count=1,id=10,tier=1}},[2]={[1]={count=2,id=11,tier=0},"
              "[2]={count=4,id=12,tier=3},[3]={count=1,id=13,tier=9}}},convergenceTransfers={},dustLevel=100,"
              "fusionItems={[1]={count=65535,id=3000,tier=2}},"
              "transfers={[1]={donors={[1]={count=1,id=20,tier=5}},receivers={[1]={count=3,id=21,tier=0}}}}}");
    EXPECT_TRUE(evalBool("#pushed.convergenceFusion == 2 and #pushed.convergenceFusion[2] == 3"));

    // The two flags differ, so swapping convergence and success would be noticed, as would
    // swapping the left item 400 with the right item 500.
    const ForgeResultData result{2, true, false, 400, 1, 500, 2, 5, 0};
    EXPECT_EQ(describePushed(result), "{actionType=2,bonus=5,convergence=true,coreCount=0,leftItemId=400,"
                                      "leftTier=1,rightItemId=500,rightTier=2,success=false}");
    // 4000000000 is above 2147483647, so a time passed through a signed 32-bit number would come
    // out negative.
    EXPECT_EQ(describePushed(ForgeHistory{4000000000u, 1, "Fused", 3}),
              "{actionType=1,bonus=3,createdAt=4000000000,description=\"Fused\"}");
}

// Three kinds of day are pushed: mode 1 fills the selectable items, mode 2 the bundle items and
// mode 3 neither. In each case the unused list must still be there as an empty table.
TEST_F(FeatureWindowRecordsTest, RewardDaysCarryTheListsOfTheirMode)
{
    DailyRewardData data;
    data.days = 2;
    DailyRewardDay pick{1, 2, {{3031, "gold coin", 10}}, {}};
    DailyRewardDay bundle{2, 0, {}, {{1, 100, "rune", 5}, {2, 0, "Hunt Wildcards", 3}, {3, 30, "XP Boost", 0}}};
    DailyRewardDay other{3, 0, {}, {}};
    data.freeRewards = {pick, bundle};
    // The free list starts with pick and this one with other, so the check of premiumRewards[1]
    // fails if the free list is pushed in its place.
    data.premiumRewards = {other, pick};
    data.bonuses = {{"Stamina", 1}};
    data.maxUnlockableDragons = 4;
    EXPECT_EQ(keysPushed(data), "bonuses,days,freeRewards,maxUnlockableDragons,premiumRewards");
    EXPECT_EQ(evalString("describe(pushed.freeRewards[1])"),
              "{bundleItems={},itemsToSelect=2,redeemMode=1,"
              "selectableItems={[1]={itemId=3031,name=\"gold coin\",weight=10}}}");
    // A bundle day has no items to pick and picks none.
    EXPECT_EQ(evalString("describe(pushed.freeRewards[2])"),
              "{bundleItems={[1]={bundleType=1,count=5,itemId=100,name=\"rune\"},"
              "[2]={bundleType=2,count=3,itemId=0,name=\"Hunt Wildcards\"},"
              "[3]={bundleType=3,count=0,itemId=30,name=\"XP Boost\"}},itemsToSelect=0,redeemMode=2,"
              "selectableItems={}}");
    EXPECT_EQ(evalString("describe(pushed.premiumRewards[1])"),
              "{bundleItems={},itemsToSelect=0,redeemMode=3,selectableItems={}}");
    EXPECT_EQ(evalString("describe(pushed.bonuses)"), "{[1]={id=1,name=\"Stamina\"}}");
    EXPECT_EQ(describePushed(DailyRewardData{}),
              "{bonuses={},days=0,freeRewards={},maxUnlockableDragons=0,premiumRewards={}}");
}

// Checks a default dialog first, with all twelve keys at zero or empty, and then a dialog with one
// blessing and one log line.
TEST_F(FeatureWindowRecordsTest, TheBlessingDialogKeepsEveryKeyAndEmptyLists)
{
    BlessDialogData dialog;
    EXPECT_EQ(describePushed(dialog), "{aol=0,blesses={},equipPveLoss=0,equipPvpLoss=0,logs={},premium=0,"
                                      "promotion=0,pveExpLoss=0,pvpMaxXpLoss=0,pvpMinXpLoss=0,skull=0,totalBless=0}");
    dialog.totalBless = 1;
    dialog.blesses = {{65535, 2, 1}};
    dialog.logs = {{4000000000u, 3, "Bought"}};
    dialog.aol = 1;
    dialog.skull = 4;
    // Called for its push alone. Without it, pushed would still be the default dialog from the
    // first check.
    describePushed(dialog);
    EXPECT_EQ(evalString("describe(pushed.blesses) .. describe(pushed.logs)"),
              "{[1]={blessBitwise=65535,playerBlessCount=2,store=1}}"
              "{[1]={colorMessage=3,historyMessage=\"Bought\",timestamp=4000000000}}");
    EXPECT_TRUE(evalBool("pushed.aol == 1 and pushed.skull == 4 and pushed.totalBless == 1"));
}
