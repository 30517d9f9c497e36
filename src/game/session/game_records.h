#pragma once

// The records that the game protocol fills for the scripts. Each is a plain
// value; its members are named by the keys of its script form (see
// game_value_casts.h), spelled as the scripts read them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/assets/thing_type_manager.h"
#include "game/session/unjustified_points.h"
#include "game/world/outfit.h"

// One button of the NPC chat window.
struct NpcButton
{
    uint16_t id = 0;
    std::string text;

    bool operator==(const NpcButton&) const = default;
};

// The NPC chat window: the creature ids of the NPCs and the buttons, in the
// server's order.
struct NpcChatWindowData
{
    std::vector<uint32_t> npcIds;
    std::vector<NpcButton> buttons;

    bool operator==(const NpcChatWindowData&) const = default;
};

// One member of the party analyser, with the party's running totals.
struct PartyMemberData
{
    uint32_t memberID = 0;
    uint8_t highlight = 0;
    uint64_t loot = 0;
    uint64_t supply = 0;
    uint64_t damage = 0;
    uint64_t healing = 0;

    bool operator==(const PartyMemberData&) const = default;
};

// The name of one member of the party analyser.
struct PartyMemberName
{
    uint32_t memberID = 0;
    std::string memberName;

    bool operator==(const PartyMemberName&) const = default;
};

// One revealed gem of the skill wheel; the values pass through as the server
// sends them.
struct GemData
{
    uint16_t gemID = 0;
    uint8_t locked = 0;
    uint8_t gemDomain = 0;
    uint8_t gemType = 0;
    uint8_t lesserBonus = 0;
    uint8_t regularBonus = 0;
    uint8_t supremeBonus = 0;

    bool operator==(const GemData&) const = default;
};

// How long until a boss of the boss catalogue can be fought again.
struct BossCooldownData
{
    uint32_t bossRaceId = 0;
    uint64_t cooldownTime = 0;

    bool operator==(const BossCooldownData&) const = default;
};

// One hunting-task entry of the task board, built from a race.
struct TaskBoardVaelsignEntryData
{
    std::string name;
    uint16_t raceId = 0;
    uint16_t vaelsignPoints = 0;
    uint8_t category = 0;
    bool done = false;
    Outfit outfit;
};

// One monster the prey window offers. It has no table form: the prey events
// pass the name and the outfit as separate arguments.
struct PreyMonster
{
    std::string name;
    Outfit outfit;
};

// The outfit a race of the static data is drawn with: its look over reset
// clothes, so that it carries the default shader as a creature's does.
Outfit outfitOfRace(const RaceOutfit& look);

// Store records: the category tree, a page of offers with their purchasable
// variants, and the home page's offer tiles and banners. The values the
// client does not interpret pass through as the server sends them.

// One category of the store's category tree; a top-level category has no
// parent name.
struct StoreCategory
{
    std::string name;
    std::vector<StoreCategory> subCategories;
    uint8_t state = 0;
    std::vector<std::string> icons;
    std::string parent;

    bool operator==(const StoreCategory&) const = default;
};

// One purchasable variant of an offer, such as a quantity. State 2 carries
// an end time and a base price; the name, description, icons and parent
// come from older servers.
struct SubOffer
{
    static constexpr uint8_t kStateWithEndTime = 2;

    uint32_t id = 0;
    uint16_t count = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    bool disabled = false;
    uint16_t disabledReason = 0;
    uint16_t reasonIdDisable = 0;
    uint8_t state = 0;
    uint32_t validUntil = 0;
    uint32_t basePrice = 0;
    std::string name;
    std::string description;
    std::vector<std::string> icons;
    std::string parent;

    bool operator==(const SubOffer&) const = default;
};

// One offer of a store page. Its type says what it shows: an icon, a mount,
// an outfit, an item or an outfit per sex; the id, description, price,
// state, base price and disabled members come from older servers.
struct StoreOffer
{
    enum Type : uint8_t { kIcon = 0, kMount = 1, kOutfit = 2, kItem = 3, kOutfitPerSex = 4 };

    std::string name;
    std::vector<SubOffer> subOffers;
    uint32_t id = 0;
    std::string description;
    uint32_t price = 0;
    uint8_t state = 0;
    uint32_t basePrice = 0;
    bool disabled = false;
    std::string reasonIdDisable;
    uint8_t type = kIcon;
    std::string icon;
    uint16_t mountId = 0;
    uint16_t itemId = 0;
    uint16_t outfitId = 0;
    uint8_t outfitHead = 0;
    uint8_t outfitBody = 0;
    uint8_t outfitLegs = 0;
    uint8_t outfitFeet = 0;
    uint8_t sex = 0;
    uint16_t maleOutfitId = 0;
    uint16_t femaleOutfitId = 0;
    uint8_t tryOnType = 0;
    uint16_t collection = 0;
    uint16_t popularityScore = 0;
    uint32_t stateNewUntil = 0;
    bool configurable = false;
    uint16_t productsCapacity = 0;

    bool operator==(const StoreOffer&) const = default;
};

// One offer tile of the store's home page: an icon, a mount, an outfit or an
// item.
struct HomeOffer
{
    enum Type : uint8_t { kIcon = 0, kMount = 1, kOutfit = 2, kItem = 3 };

    std::string name;
    uint8_t unknownByte = 0;
    uint32_t id = 0;
    uint16_t unknownU16 = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    uint16_t disabledReasonIndex = 0;
    uint8_t unknownByte2 = 0;
    uint8_t type = kIcon;
    std::string icon;
    uint16_t mountClientId = 0;
    uint16_t itemType = 0;
    uint16_t sexId = 0;
    uint8_t lookHead = 0;
    uint8_t lookBody = 0;
    uint8_t lookLegs = 0;
    uint8_t lookFeet = 0;
    uint8_t tryOnType = 0;
    uint16_t collection = 0;
    uint16_t popularityScore = 0;
    uint32_t stateNewUntil = 0;
    uint8_t userConfiguration = 0;
    uint16_t productsCapacity = 0;

    bool operator==(const HomeOffer&) const = default;
};

// One banner of the home page and the offer it opens.
struct Banner
{
    std::string image;
    uint8_t bannerType = 0;
    uint32_t offerId = 0;
    uint8_t unknownByte1 = 0;
    uint8_t unknownByte2 = 0;

    bool operator==(const Banner&) const = default;
};

// One store page. The home page ("Home") shows its home offers and banners,
// every other page its offers; the search page ("Search") says whether it
// found too many results. Only the newer page layout has a home form, so the
// reader marks the page that holds it: an older page named "Home" is a page
// of ordinary offers.
struct StoreData
{
    static constexpr std::string_view kHomePage = "Home";
    static constexpr std::string_view kSearchPage = "Search";

    std::string categoryName;
    uint32_t redirectId = 0;
    std::vector<std::string> disableReasons;
    std::vector<HomeOffer> homeOffers;
    std::vector<StoreOffer> storeOffers;
    std::vector<Banner> banners;
    uint8_t bannerDelay = 0;
    bool tooManyResults = false;
    std::vector<std::string> menuFilter;
    // The page holds home offers and banners instead of offers.
    bool homeForm = false;

    bool operator==(const StoreData&) const = default;
};

// ---- The blessing dialog, the daily reward wall and the forge ----

// One blessing of the blessing dialog.
struct BlessData
{
    uint16_t blessBitwise = 0;
    uint8_t playerBlessCount = 0;
    uint8_t store = 0;

    bool operator==(const BlessData&) const = default;
};

// One line of the blessing history.
struct LogData
{
    uint32_t timestamp = 0;
    uint8_t colorMessage = 0;
    std::string historyMessage;

    bool operator==(const LogData&) const = default;
};

// The blessing dialog: the blessings, the death-penalty figures and flags as
// the server sends them, and the history.
struct BlessDialogData
{
    uint8_t totalBless = 0;
    std::vector<BlessData> blesses;
    uint8_t premium = 0;
    uint8_t promotion = 0;
    uint8_t pvpMinXpLoss = 0;
    uint8_t pvpMaxXpLoss = 0;
    uint8_t pveExpLoss = 0;
    uint8_t equipPvpLoss = 0;
    uint8_t equipPveLoss = 0;
    uint8_t skull = 0;
    uint8_t aol = 0;
    std::vector<LogData> logs;

    bool operator==(const BlessDialogData&) const = default;
};

// An item a reward day lets the player pick.
struct DailyRewardItem
{
    uint16_t itemId = 0;
    std::string name;
    uint32_t weight = 0;

    bool operator==(const DailyRewardItem&) const = default;
};

// One entry of a reward day's fixed bundle.
struct DailyRewardBundle
{
    uint8_t bundleType = 0;
    uint16_t itemId = 0;
    std::string name;
    uint8_t count = 0;

    bool operator==(const DailyRewardBundle&) const = default;
};

// One reward day: items to pick (mode 1) or a fixed bundle (mode 2).
struct DailyRewardDay
{
    uint8_t redeemMode = 0;
    uint8_t itemsToSelect = 0;
    std::vector<DailyRewardItem> selectableItems;
    std::vector<DailyRewardBundle> bundleItems;

    bool operator==(const DailyRewardDay&) const = default;
};

// A bonus of the reward wall.
struct DailyRewardBonus
{
    std::string name;
    uint8_t id = 0;

    bool operator==(const DailyRewardBonus&) const = default;
};

// The reward table: a free and a premium reward for each day.
struct DailyRewardData
{
    uint8_t days = 0;
    std::vector<DailyRewardDay> freeRewards;
    std::vector<DailyRewardDay> premiumRewards;
    std::vector<DailyRewardBonus> bonuses;
    uint8_t maxUnlockableDragons = 0;

    bool operator==(const DailyRewardData&) const = default;
};

// An item of the forge window.
struct ForgeItemInfo
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint16_t count = 0;

    bool operator==(const ForgeItemInfo&) const = default;
};

// A tier transfer: the donor items and the receivers (whose tier is 0).
struct ForgeTransferData
{
    std::vector<ForgeItemInfo> donors;
    std::vector<ForgeItemInfo> receivers;

    bool operator==(const ForgeTransferData&) const = default;
};

// The forge window's contents when it opens.
struct ForgeOpenData
{
    std::vector<ForgeItemInfo> fusionItems;
    std::vector<std::vector<ForgeItemInfo>> convergenceFusion;
    std::vector<ForgeTransferData> transfers;
    std::vector<ForgeTransferData> convergenceTransfers;
    uint16_t dustLevel = 0;

    bool operator==(const ForgeOpenData&) const = default;
};

struct ForgeTierPrice
{
    uint8_t tier = 0;
    uint64_t price = 0;

    bool operator==(const ForgeTierPrice&) const = default;
};

struct ForgeGradeData
{
    uint8_t tier = 0;
    uint8_t radiantCores = 0;

    bool operator==(const ForgeGradeData&) const = default;
};

// The prices of one item class by tier.
struct ForgeClassTierPrices
{
    uint8_t classId = 0;
    std::vector<ForgeTierPrice> tiers;

    bool operator==(const ForgeClassTierPrices&) const = default;
};

// The forge's configuration. The convergence dust values are part of the
// script form only with convergence.
struct ForgeConfigData
{
    std::vector<ForgeClassTierPrices> classPrices;
    std::vector<ForgeGradeData> fusionGrades;
    std::vector<ForgeTierPrice> convergenceFusionPrices;
    std::vector<ForgeTierPrice> convergenceTransferPrices;
    uint8_t dustPercent = 0;
    uint8_t dustToSliver = 0;
    uint8_t sliverToCore = 0;
    uint8_t dustPercentUpgrade = 0;
    uint16_t maxDustLevel = 0;
    uint16_t maxDustCap = 0;
    uint8_t normalDustFusion = 0;
    uint8_t convergenceDustFusion = 0;
    uint8_t normalDustTransfer = 0;
    uint8_t convergenceDustTransfer = 0;
    uint8_t fusionChanceBase = 0;
    uint8_t fusionChanceImproved = 0;
    uint8_t fusionReduceTierLoss = 0;
    bool hasConvergence = false;

    bool operator==(const ForgeConfigData&) const = default;
};

// The outcome of a forge operation.
struct ForgeResultData
{
    uint8_t actionType = 0;
    bool convergence = false;
    bool success = false;
    uint16_t leftItemId = 0;
    uint8_t leftTier = 0;
    uint16_t rightItemId = 0;
    uint8_t rightTier = 0;
    uint8_t bonus = 0;
    uint8_t coreCount = 0;

    bool operator==(const ForgeResultData&) const = default;
};

// One entry of the forge history.
struct ForgeHistory
{
    uint32_t createdAt = 0;
    uint8_t actionType = 0;
    std::string description;
    uint8_t bonus = 0;

    bool operator==(const ForgeHistory&) const = default;
};
