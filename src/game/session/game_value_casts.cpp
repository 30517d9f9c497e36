/*
 * Turns the game's record values into Lua tables and reads some of them back. A record whose table
 * matches its members has one key list, which pushKeyed uses to build the table and castKeyed to
 * read it; records with conditional keys or a different shape are written out field by field.
 * Nested records and lists lead back into the push overloads, so a store page pushes its offers
 * and those push their sub-offers. Each hand-written push leaves a single value on the Lua stack
 * and returns 1. Casts go through castRecord, which stores nothing unless the whole read succeeds.
 */
#include "game/session/game_value_casts.h"

#include <concepts>
#include <string>
#include <tuple>
#include <utility>

#include "game/protocol/session/session_features.h"
#include "game/session/game_features.h"
#include "game/session/record_table_keys.h"
#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace {

using recordtable::Key;
using recordtable::pushKeyed;
using recordtable::setField;

// Reads an integer field in the width of T.
template<std::integral T>
T readAs(luavalue::TableFields& fields, const char* key)
{
    // The cast keeps only the low bits that fit T, so 300 read for a uint8_t member becomes 44
    // (300 - 256). A missing key arrives as 0 and can't be told from a given 0.
    return static_cast<T>(fields(key));
}

// The member's type picks between this overload and the text one, which lets one key list mix
// numbers and strings. A nested record or a vector matches neither, so a cast over a list that
// holds such a member does not compile.
template<std::integral T>
void readField(luavalue::TableFields& fields, const char* key, T& member)
{
    member = readAs<T>(fields, key);
}

void readField(luavalue::TableFields& fields, const char* key, std::string& member)
{
    member = fields.text(key);
}

// Reads the table at index over a copy of the record, which is stored only
// when every field could be read; members the reader skips keep their values.
template<typename T, typename ReadFields>
bool castRecord(int index, T& out, ReadFields readFields)
{
    // Nil and every other value that is not a table is refused before any field is read, with the
    // caller's record untouched.
    if (!g_lua.isTable(index))
        return false;
    // Reading fields pushes values onto the stack, so a relative index such as -1 would soon name
    // a pushed value instead of the table. It is made absolute before the first read.
    luavalue::TableFields fields(luavalue::absoluteIndex(index));
    // Starting from a copy of the caller's record, not from an empty one, is what lets a reader
    // skip members: an outfit read while mounts are off still has its old mount when it is stored.
    T value = out;
    readFields(fields, value);
    // Failure is asked for once, after all the reads, so the copy may hold a mix of old and new
    // members by now. It is dropped as a whole and the caller never sees the mix.
    if (fields.failed())
        return false;
    out = std::move(value);
    return true;
}

// A record whose table is exactly its members lists its keys once, in table
// order, for both ways.
template<typename Record, typename... Members>
bool castKeyed(int index, Record& out, const std::tuple<Key<Record, Members>...>& keys)
{
    return castRecord(index, out, [&](luavalue::TableFields& fields, Record& record) {
        // The fold calls readField once for each key, in list order, and the member pointer picks
        // the field of the working copy. For {x = 5, y = 6, z = 7} that is three calls, which fill
        // x, y and z.
        std::apply([&](const auto&... key) { (readField(fields, key.name, record.*key.member), ...); }, keys);
    });
}

// The string is the name the scripts use and the pointer is the member behind it. The compiler
// checks only the pointer: a changed string still builds, but scripts that use the old key then
// read nil, and tables they pass in read as 0 or an empty text.
const auto kPositionKeys = std::tuple{Key{"x", &Position::x}, Key{"y", &Position::y}, Key{"z", &Position::z}};
const auto kLightKeys = std::tuple{Key{"color", &Light::color}, Key{"intensity", &Light::intensity}};
const auto kMarketDataKeys = std::tuple{
    Key{"category", &MarketData::category},
    Key{"name", &MarketData::name},
    Key{"requiredLevel", &MarketData::requiredLevel},
    Key{"restrictVocation", &MarketData::restrictVocation},
    Key{"showAs", &MarketData::showAs},
    Key{"tradeAs", &MarketData::tradeAs},
};
const auto kNpcDataKeys = std::tuple{
    Key{"name", &NPCData::name},
    Key{"location", &NPCData::location},
    Key{"salePrice", &NPCData::salePrice},
    Key{"buyPrice", &NPCData::buyPrice},
    Key{"currencyObjectTypeId", &NPCData::currencyObjectTypeId},
    Key{"currencyQuestFlagDisplayName", &NPCData::currencyQuestFlagDisplayName},
};
const auto kNpcButtonKeys = std::tuple{Key{"id", &NpcButton::id}, Key{"text", &NpcButton::text}};
// Both members are lists. Each button becomes its own table through the NpcButton push, so the
// keys inside buttons come from the list above.
const auto kNpcChatWindowKeys =
    std::tuple{Key{"npcIds", &NpcChatWindowData::npcIds}, Key{"buttons", &NpcChatWindowData::buttons}};
const auto kUnjustifiedPointsKeys = std::tuple{
    Key{"killsDay", &UnjustifiedPoints::killsDay},
    Key{"killsDayRemaining", &UnjustifiedPoints::killsDayRemaining},
    Key{"killsWeek", &UnjustifiedPoints::killsWeek},
    Key{"killsWeekRemaining", &UnjustifiedPoints::killsWeekRemaining},
    Key{"killsMonth", &UnjustifiedPoints::killsMonth},
    Key{"killsMonthRemaining", &UnjustifiedPoints::killsMonthRemaining},
    Key{"skullTime", &UnjustifiedPoints::skullTime},
};
const auto kPartyMemberDataKeys = std::tuple{
    Key{"memberID", &PartyMemberData::memberID}, Key{"highlight", &PartyMemberData::highlight},
    Key{"loot", &PartyMemberData::loot},         Key{"supply", &PartyMemberData::supply},
    Key{"damage", &PartyMemberData::damage},     Key{"healing", &PartyMemberData::healing},
};
// Uses the same memberID key as the member figures, so a script can match a name to its figures by
// id and need not rely on the order of two lists.
const auto kPartyMemberNameKeys =
    std::tuple{Key{"memberID", &PartyMemberName::memberID}, Key{"memberName", &PartyMemberName::memberName}};
const auto kGemDataKeys = std::tuple{
    Key{"gemID", &GemData::gemID},
    Key{"locked", &GemData::locked},
    Key{"gemDomain", &GemData::gemDomain},
    Key{"gemType", &GemData::gemType},
    Key{"lesserBonus", &GemData::lesserBonus},
    Key{"regularBonus", &GemData::regularBonus},
    Key{"supremeBonus", &GemData::supremeBonus},
};
const auto kBossCooldownKeys =
    std::tuple{Key{"bossRaceId", &BossCooldownData::bossRaceId}, Key{"cooldownTime", &BossCooldownData::cooldownTime}};
const auto kTaskBoardVaelsignEntryKeys = std::tuple{
    Key{"name", &TaskBoardVaelsignEntryData::name},
    Key{"raceId", &TaskBoardVaelsignEntryData::raceId},
    Key{"vaelsignPoints", &TaskBoardVaelsignEntryData::vaelsignPoints},
    Key{"category", &TaskBoardVaelsignEntryData::category},
    Key{"done", &TaskBoardVaelsignEntryData::done},
    Key{"outfit", &TaskBoardVaelsignEntryData::outfit},
};

} // namespace

int push_luavalue(const Position& position)
{
    // An invalid position becomes nil, so a script can test it without looking at coordinates. The
    // way back is not symmetric: the cast refuses nil, so passing that nil in leaves the target
    // position as it was and does not make it invalid.
    if (!position.isValid()) {
        g_lua.pushNil();
        return 1;
    }
    return pushKeyed(position, kPositionKeys);
}

bool luavalue_cast(int index, Position& out)
{
    return castKeyed(index, out, kPositionKeys);
}

int push_luavalue(const Light& light)
{
    return pushKeyed(light, kLightKeys);
}

bool luavalue_cast(int index, Light& out)
{
    return castKeyed(index, out, kLightKeys);
}

int push_luavalue(const MarketData& data)
{
    return pushKeyed(data, kMarketDataKeys);
}

bool luavalue_cast(int index, MarketData& out)
{
    return castKeyed(index, out, kMarketDataKeys);
}

int push_luavalue(const NPCData& data)
{
    return pushKeyed(data, kNpcDataKeys);
}

bool luavalue_cast(int index, NPCData& out)
{
    return castKeyed(index, out, kNpcDataKeys);
}

int push_luavalue(const RaceType& race)
{
    luavalue::newFieldTable(6);
    setField("raceId", race.raceId);
    setField("name", race.name);
    // The race's outfit is converted first, so this key holds an outfit table like that of any
    // Outfit, with the same keys missing while their features are off.
    setField("outfit", outfitOfRace(race.outfit));
    setField("category", race.category);
    setField("hasCategory", race.hasCategory);
    setField("boss", race.boss);
    return 1;
}

int push_luavalue(const Outfit& outfit)
{
    // 13 is the size with every feature on: 6 ungated keys, then addons, mount and familiar, and 4
    // from wings to shaders.
    luavalue::newFieldTable(13);
    setField("type", outfit.getId());
    setField("auxType", outfit.getAuxId());
    // A gated key is left out, not set to 0, so a script reads nil and can tell a feature that is
    // off from a value of 0.
    if (gameFeatures().getFeature(Crv::kFeaturePlayerAddons))
        setField("addons", outfit.getAddons());
    setField("head", outfit.getHead());
    setField("body", outfit.getBody());
    setField("legs", outfit.getLegs());
    setField("feet", outfit.getFeet());
    if (gameFeatures().getFeature(Crv::kFeaturePlayerMounts))
        setField("mount", outfit.getMount());
    if (gameFeatures().getFeature(Crv::kFeatureOutfitFamiliars))
        setField("familiar", outfit.getFamiliar());
    if (gameFeatures().getFeature(Crv::kFeatureWingsAurasEffects)) {
        setField("wings", outfit.getWing());
        setField("effects", outfit.getEffect());
        setField("auras", outfit.getAura());
        setField("shaders", outfit.getShader());
    }
    return 1;
}

// Reads a whole outfit, not a change to one. With {type = 128} the id becomes 128, while the head,
// body, legs and feet become 0 because their keys are missing. A script that alters one part has
// to pass all the others along.
bool luavalue_cast(int index, Outfit& out)
{
    return castRecord(index, out, [](luavalue::TableFields& fields, Outfit& outfit) {
        outfit.setId(readAs<uint16_t>(fields, "type"));
        outfit.setAuxId(readAs<uint16_t>(fields, "auxType"));
        // These gates have to stay the same as those of the push. If addons were read while the
        // feature is off, the key the push left out would arrive as 0 and wipe the member.
        if (gameFeatures().getFeature(Crv::kFeaturePlayerAddons))
            outfit.setAddons(readAs<uint8_t>(fields, "addons"));
        // The setters resolve a colour only for an index that changed.
        outfit.setHead(readAs<uint8_t>(fields, "head"));
        outfit.setBody(readAs<uint8_t>(fields, "body"));
        outfit.setLegs(readAs<uint8_t>(fields, "legs"));
        outfit.setFeet(readAs<uint8_t>(fields, "feet"));
        if (gameFeatures().getFeature(Crv::kFeaturePlayerMounts))
            outfit.setMount(readAs<uint16_t>(fields, "mount"));
        if (gameFeatures().getFeature(Crv::kFeatureOutfitFamiliars))
            outfit.setFamiliar(readAs<uint16_t>(fields, "familiar"));
        if (gameFeatures().getFeature(Crv::kFeatureWingsAurasEffects)) {
            outfit.setWing(readAs<uint16_t>(fields, "wings"));
            outfit.setEffect(readAs<uint16_t>(fields, "effects"));
            outfit.setAura(readAs<uint16_t>(fields, "auras"));
            // The shader is the one text member here: a missing key gives an empty name where the
            // other members get 0.
            outfit.setShader(fields.text("shaders"));
        }
    });
}

int push_luavalue(const NpcButton& button)
{
    return pushKeyed(button, kNpcButtonKeys);
}

int push_luavalue(const NpcChatWindowData& window)
{
    return pushKeyed(window, kNpcChatWindowKeys);
}

int push_luavalue(const UnjustifiedPoints& points)
{
    return pushKeyed(points, kUnjustifiedPointsKeys);
}

bool luavalue_cast(int index, UnjustifiedPoints& out)
{
    return castKeyed(index, out, kUnjustifiedPointsKeys);
}

int push_luavalue(const PartyMemberData& member)
{
    return pushKeyed(member, kPartyMemberDataKeys);
}

int push_luavalue(const PartyMemberName& member)
{
    return pushKeyed(member, kPartyMemberNameKeys);
}

int push_luavalue(const GemData& gem)
{
    return pushKeyed(gem, kGemDataKeys);
}

bool luavalue_cast(int index, GemData& out)
{
    return castKeyed(index, out, kGemDataKeys);
}

int push_luavalue(const BossCooldownData& cooldown)
{
    return pushKeyed(cooldown, kBossCooldownKeys);
}

int push_luavalue(const TaskBoardVaelsignEntryData& entry)
{
    return pushKeyed(entry, kTaskBoardVaelsignEntryKeys);
}

// Store records.

namespace {

// From this client version on an offer carries its price and state only
// through its sub-offers.
constexpr uint16_t kFirstConfigurableStoreVersion = 1310;

// The version is asked for on each call and not remembered, so the layout follows whichever client
// version is set when the record is pushed: 1309 gives false, 1310 gives true.
bool storeOffersAreConfigurable()
{
    return gameFeatures().getClientVersion() >= kFirstConfigurableStoreVersion;
}

} // namespace

int push_luavalue(const StoreCategory& category)
{
    // Only the parent's name decides the level. The two-level limit below therefore depends on
    // each child carrying a parent name: a child with an empty one would count as top-level and
    // push its own children too.
    const bool topLevel = category.parent.empty();
    luavalue::newFieldTable(5);
    setField("name", category.name);
    if (!topLevel)
        setField("parent", category.parent);
    setField("state", category.state);
    setField("icons", category.icons);
    // The tree is shown two levels deep: a child's own children stay out.
    if (topLevel)
        setField("subCategories", category.subCategories);
    else
        setField("subCategories", std::vector<StoreCategory>{});
    return 1;
}

int push_luavalue(const SubOffer& offer)
{
    luavalue::newFieldTable(14);
    setField("id", offer.id);
    setField("count", offer.count);
    setField("price", offer.price);
    setField("coinType", offer.coinType);
    setField("disabled", offer.disabled);
    // The disabled flag is set in both cases, so a script can test it before it reads a reason; on
    // an enabled sub-offer both reasons are nil.
    if (offer.disabled) {
        setField("disabledReason", offer.disabledReason);
        setField("reasonIdDisable", offer.reasonIdDisable);
    }
    setField("state", offer.state);
    // In any other state both keys are nil, so a script has to look at the state before it
    // computes with the end time or the base price.
    if (offer.state == SubOffer::kStateWithEndTime) {
        setField("validUntil", offer.validUntil);
        setField("basePrice", offer.basePrice);
    }
    if (!storeOffersAreConfigurable()) {
        setField("name", offer.name);
        setField("description", offer.description);
        setField("icons", offer.icons);
        setField("parent", offer.parent);
    }
    return 1;
}

int push_luavalue(const StoreOffer& offer)
{
    luavalue::newFieldTable(24);
    setField("name", offer.name);
    // Each sub-offer makes the same version check as the offer around it, so both come out in the
    // same layout.
    setField("subOffers", offer.subOffers);
    // A script can tell the two layouts apart by configurable, which is nil in the older one. In
    // the newer one the offer's own id and price are nil and have to be taken from its sub-offers.
    if (storeOffersAreConfigurable()) {
        setField("configurable", offer.configurable);
    } else {
        setField("description", offer.description);
        setField("id", offer.id);
        setField("price", offer.price);
        setField("state", offer.state);
        setField("stateNewUntil", offer.stateNewUntil);
        setField("basePrice", offer.basePrice);
        setField("disabled", offer.disabled);
        if (offer.disabled)
            setField("reasonIdDisable", offer.reasonIdDisable);
    }
    setField("type", offer.type);
    // Shared by the two outfit types, so that both give the scripts the same four colour keys. It
    // writes to the table on top of the stack, so it may only be called while that is the offer's
    // table.
    const auto setColours = [&offer] {
        setField("outfitHead", offer.outfitHead);
        setField("outfitBody", offer.outfitBody);
        setField("outfitLegs", offer.outfitLegs);
        setField("outfitFeet", offer.outfitFeet);
    };
    // The type decides which key names the thing on offer: a mount offer has mountId, while icon,
    // itemId and the outfit keys are nil. A type without a case here adds nothing and still gets
    // the common keys after the switch.
    switch (offer.type) {
        case StoreOffer::kIcon:
            setField("icon", offer.icon);
            break;
        case StoreOffer::kMount:
            setField("mountId", offer.mountId);
            break;
        case StoreOffer::kOutfit:
            setField("outfitId", offer.outfitId);
            setColours();
            break;
        case StoreOffer::kItem:
            setField("itemId", offer.itemId);
            break;
        case StoreOffer::kOutfitPerSex:
            // Both outfit ids go out together with sex, so the choice between them is left to the
            // script.
            setField("sex", offer.sex);
            setField("maleOutfitId", offer.maleOutfitId);
            setField("femaleOutfitId", offer.femaleOutfitId);
            setColours();
            break;
        default:
            break;
    }
    setField("tryOnType", offer.tryOnType);
    setField("collection", offer.collection);
    setField("popularityScore", offer.popularityScore);
    setField("stateNewUntil", offer.stateNewUntil);
    setField("productsCapacity", offer.productsCapacity);
    return 1;
}

int push_luavalue(const HomeOffer& offer)
{
    luavalue::newFieldTable(17);
    setField("name", offer.name);
    setField("unknownByte", offer.unknownByte);
    setField("id", offer.id);
    setField("unknownU16", offer.unknownU16);
    setField("price", offer.price);
    setField("coinType", offer.coinType);
    setField("disabledReasonIndex", offer.disabledReasonIndex);
    setField("unknownByte2", offer.unknownByte2);
    setField("type", offer.type);
    switch (offer.type) {
        case HomeOffer::kIcon:
            setField("icon", offer.icon);
            break;
        case HomeOffer::kMount:
            setField("mountClientId", offer.mountClientId);
            break;
        case HomeOffer::kItem:
            setField("itemType", offer.itemType);
            break;
        case HomeOffer::kOutfit:
            // Set before the nested table is made, because sexId belongs to the offer and not to
            // its colours.
            setField("sexId", offer.sexId);
            // The new table now lies on top of the offer's table, so the four colour keys that
            // follow go into it.
            luavalue::newFieldTable(4);
            setField("lookHead", offer.lookHead);
            setField("lookBody", offer.lookBody);
            setField("lookLegs", offer.lookLegs);
            setField("lookFeet", offer.lookFeet);
            // Takes the finished colour table off the stack and stores it in the offer's table
            // beneath. Without this step the remaining keys would land among the colours, and the
            // caller would receive the colour table in place of the offer.
            g_lua.setField("outfit");
            break;
        default:
            break;
    }
    // From here on the offer's table is on top again whichever case ran, so these keys are common
    // to all types.
    setField("tryOnType", offer.tryOnType);
    setField("collection", offer.collection);
    setField("popularityScore", offer.popularityScore);
    setField("stateNewUntil", offer.stateNewUntil);
    setField("userConfiguration", offer.userConfiguration);
    setField("productsCapacity", offer.productsCapacity);
    return 1;
}

int push_luavalue(const Banner& banner)
{
    luavalue::newFieldTable(5);
    setField("image", banner.image);
    setField("bannerType", banner.bannerType);
    setField("offerId", banner.offerId);
    setField("unknownByte1", banner.unknownByte1);
    setField("unknownByte2", banner.unknownByte2);
    return 1;
}

int push_luavalue(const StoreData& page)
{
    // The layout follows the page's name byte for byte ("home" is an
    // ordinary page), and only a page read in the home form has home offers:
    // an older page named "Home" shows the offers it holds.
    const bool home = page.homeForm && page.categoryName == StoreData::kHomePage;
    luavalue::newFieldTable(8);
    setField("categoryName", page.categoryName);
    setField("redirectId", page.redirectId);
    setField("menuFilter", page.menuFilter);
    setField("disableReasons", page.disableReasons);
    // The same key holds two kinds of entries: HomeOffer tables on the home page and StoreOffer
    // tables elsewhere. Their keys differ, for example mountClientId in the first and mountId in
    // the second, so a script has to know the page before it reads an offer.
    if (home)
        setField("offers", page.homeOffers);
    else
        setField("offers", page.storeOffers);
    if (home) {
        setField("banners", page.banners);
        setField("bannerDelay", page.bannerDelay);
    }
    // Unlike the home test this one looks at the name alone, so it does not matter in which form
    // the page was read.
    if (page.categoryName == StoreData::kSearchPage)
        setField("tooManyResults", page.tooManyResults);
    return 1;
}

// ---- The blessing dialog, the daily reward wall and the forge ----

namespace {

// The records from here on go only from the game to the scripts: they have pushes but no casts. A
// renamed key therefore has to be followed in the scripts that read it, but no table comes back
// through it.
const auto kBlessDataKeys = std::tuple{
    Key{"blessBitwise", &BlessData::blessBitwise},
    Key{"playerBlessCount", &BlessData::playerBlessCount},
    Key{"store", &BlessData::store},
};
const auto kLogDataKeys = std::tuple{
    Key{"timestamp", &LogData::timestamp},
    Key{"colorMessage", &LogData::colorMessage},
    Key{"historyMessage", &LogData::historyMessage},
};
// The entries of blesses and logs are built from their own key lists above, so a change to either
// of those also changes the tables inside this dialog.
const auto kBlessDialogKeys = std::tuple{
    Key{"totalBless", &BlessDialogData::totalBless},
    Key{"blesses", &BlessDialogData::blesses},
    Key{"premium", &BlessDialogData::premium},
    Key{"promotion", &BlessDialogData::promotion},
    Key{"pvpMinXpLoss", &BlessDialogData::pvpMinXpLoss},
    Key{"pvpMaxXpLoss", &BlessDialogData::pvpMaxXpLoss},
    Key{"pveExpLoss", &BlessDialogData::pveExpLoss},
    Key{"equipPvpLoss", &BlessDialogData::equipPvpLoss},
    Key{"equipPveLoss", &BlessDialogData::equipPveLoss},
    Key{"skull", &BlessDialogData::skull},
    Key{"aol", &BlessDialogData::aol},
    Key{"logs", &BlessDialogData::logs},
};
const auto kDailyRewardItemKeys = std::tuple{
    Key{"itemId", &DailyRewardItem::itemId},
    Key{"name", &DailyRewardItem::name},
    Key{"weight", &DailyRewardItem::weight},
};
const auto kDailyRewardBundleKeys = std::tuple{
    Key{"bundleType", &DailyRewardBundle::bundleType},
    Key{"itemId", &DailyRewardBundle::itemId},
    Key{"name", &DailyRewardBundle::name},
    Key{"count", &DailyRewardBundle::count},
};
// A key list has no conditions, so both item lists are pushed whatever the redeem mode is. A
// script has to go by redeemMode and not by which list is present.
const auto kDailyRewardDayKeys = std::tuple{
    Key{"redeemMode", &DailyRewardDay::redeemMode},
    Key{"itemsToSelect", &DailyRewardDay::itemsToSelect},
    Key{"selectableItems", &DailyRewardDay::selectableItems},
    Key{"bundleItems", &DailyRewardDay::bundleItems},
};
const auto kDailyRewardBonusKeys = std::tuple{Key{"name", &DailyRewardBonus::name}, Key{"id", &DailyRewardBonus::id}};
// The nesting is three deep: each entry of days is a day's table, which in turn holds arrays of
// item tables.
const auto kDailyRewardDataKeys = std::tuple{
    Key{"days", &DailyRewardData::days},
    Key{"freeRewards", &DailyRewardData::freeRewards},
    Key{"premiumRewards", &DailyRewardData::premiumRewards},
    Key{"bonuses", &DailyRewardData::bonuses},
    Key{"maxUnlockableDragons", &DailyRewardData::maxUnlockableDragons},
};
const auto kForgeItemInfoKeys = std::tuple{
    Key{"id", &ForgeItemInfo::id},
    Key{"tier", &ForgeItemInfo::tier},
    Key{"count", &ForgeItemInfo::count},
};
const auto kForgeTransferKeys =
    std::tuple{Key{"donors", &ForgeTransferData::donors}, Key{"receivers", &ForgeTransferData::receivers}};
// The two fusion lists differ in depth: an item's id is at fusionItems[1].id, but at
// convergenceFusion[1][1].id, as the latter is grouped first.
const auto kForgeOpenKeys = std::tuple{
    Key{"fusionItems", &ForgeOpenData::fusionItems}, Key{"convergenceFusion", &ForgeOpenData::convergenceFusion},
    Key{"transfers", &ForgeOpenData::transfers},     Key{"convergenceTransfers", &ForgeOpenData::convergenceTransfers},
    Key{"dustLevel", &ForgeOpenData::dustLevel},
};
const auto kForgeTierPriceKeys = std::tuple{Key{"tier", &ForgeTierPrice::tier}, Key{"price", &ForgeTierPrice::price}};
const auto kForgeGradeKeys =
    std::tuple{Key{"tier", &ForgeGradeData::tier}, Key{"radiantCores", &ForgeGradeData::radiantCores}};
// The tiers are an array, so the number in tiers[1] is a place in the list and not a tier. The
// tier itself is in the entry's tier key, beside its price.
const auto kForgeClassTierPricesKeys =
    std::tuple{Key{"classId", &ForgeClassTierPrices::classId}, Key{"tiers", &ForgeClassTierPrices::tiers}};
const auto kForgeResultKeys = std::tuple{
    Key{"actionType", &ForgeResultData::actionType}, Key{"convergence", &ForgeResultData::convergence},
    Key{"success", &ForgeResultData::success},       Key{"leftItemId", &ForgeResultData::leftItemId},
    Key{"leftTier", &ForgeResultData::leftTier},     Key{"rightItemId", &ForgeResultData::rightItemId},
    Key{"rightTier", &ForgeResultData::rightTier},   Key{"bonus", &ForgeResultData::bonus},
    Key{"coreCount", &ForgeResultData::coreCount},
};
const auto kForgeHistoryKeys = std::tuple{
    Key{"createdAt", &ForgeHistory::createdAt},
    Key{"actionType", &ForgeHistory::actionType},
    Key{"description", &ForgeHistory::description},
    Key{"bonus", &ForgeHistory::bonus},
};

// The forge configuration's keys with convergence, the most it has: without
// it the two convergence dust values are left out, 16 keys.
constexpr int kForgeConfigKeyCount = 18;

} // namespace

int push_luavalue(const BlessData& bless)
{
    return pushKeyed(bless, kBlessDataKeys);
}

int push_luavalue(const LogData& log)
{
    return pushKeyed(log, kLogDataKeys);
}

int push_luavalue(const BlessDialogData& dialog)
{
    return pushKeyed(dialog, kBlessDialogKeys);
}

int push_luavalue(const DailyRewardItem& item)
{
    return pushKeyed(item, kDailyRewardItemKeys);
}

int push_luavalue(const DailyRewardBundle& bundle)
{
    return pushKeyed(bundle, kDailyRewardBundleKeys);
}

int push_luavalue(const DailyRewardDay& day)
{
    return pushKeyed(day, kDailyRewardDayKeys);
}

int push_luavalue(const DailyRewardBonus& bonus)
{
    return pushKeyed(bonus, kDailyRewardBonusKeys);
}

int push_luavalue(const DailyRewardData& data)
{
    return pushKeyed(data, kDailyRewardDataKeys);
}

int push_luavalue(const ForgeItemInfo& item)
{
    return pushKeyed(item, kForgeItemInfoKeys);
}

int push_luavalue(const ForgeTransferData& transfer)
{
    return pushKeyed(transfer, kForgeTransferKeys);
}

int push_luavalue(const ForgeOpenData& data)
{
    return pushKeyed(data, kForgeOpenKeys);
}

int push_luavalue(const ForgeTierPrice& price)
{
    return pushKeyed(price, kForgeTierPriceKeys);
}

int push_luavalue(const ForgeGradeData& grade)
{
    return pushKeyed(grade, kForgeGradeKeys);
}

int push_luavalue(const ForgeClassTierPrices& prices)
{
    return pushKeyed(prices, kForgeClassTierPricesKeys);
}

int push_luavalue(const ForgeConfigData& config)
{
    // Written out by hand because a key list can't leave a key out, and two keys here depend on
    // convergence.
    luavalue::newFieldTable(kForgeConfigKeyCount);
    // A price is reached as classPrices[i].tiers[j].price. Both i and j are places in the arrays,
    // so a script finds a class by comparing classId and a tier by comparing tier.
    setField("classPrices", config.classPrices);
    setField("fusionGrades", config.fusionGrades);
    setField("convergenceFusionPrices", config.convergenceFusionPrices);
    setField("convergenceTransferPrices", config.convergenceTransferPrices);
    setField("dustPercent", config.dustPercent);
    setField("dustToSliver", config.dustToSliver);
    setField("sliverToCore", config.sliverToCore);
    setField("dustPercentUpgrade", config.dustPercentUpgrade);
    setField("maxDustLevel", config.maxDustLevel);
    setField("maxDustCap", config.maxDustCap);
    setField("normalDustFusion", config.normalDustFusion);
    // Without convergence the key is nil and not 0, so it can't be taken for a cost of nothing.
    // The convergence price lists above have no such gate and are pushed either way.
    if (config.hasConvergence)
        setField("convergenceDustFusion", config.convergenceDustFusion);
    setField("normalDustTransfer", config.normalDustTransfer);
    if (config.hasConvergence)
        setField("convergenceDustTransfer", config.convergenceDustTransfer);
    setField("fusionChanceBase", config.fusionChanceBase);
    setField("fusionChanceImproved", config.fusionChanceImproved);
    setField("fusionReduceTierLoss", config.fusionReduceTierLoss);
    // Set whether true or false, so a script can test it before it uses either of the two
    // convergence dust values.
    setField("hasConvergence", config.hasConvergence);
    return 1;
}

int push_luavalue(const ForgeResultData& result)
{
    return pushKeyed(result, kForgeResultKeys);
}

int push_luavalue(const ForgeHistory& entry)
{
    return pushKeyed(entry, kForgeHistoryKeys);
}
