// The store's category tree and its pages of offers. The category message
// carries a flat list that is arranged here into top-level categories with
// their direct children; a page of offers is a category's offers, a search
// result or the home page with its tiles and banners, in an older and a
// newer layout. Both go to the scripts as events of g_game.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/session/protocol_game.h"
#include "game/protocol/store_market/store_market_features.h"
#include "game/protocol/store_market/store_market_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "script/lua_interface.h"

namespace {

// The category message starts with the coin balances up to this version.
constexpr uint16_t kLastVersionWithStoreCoinBalance = 1100;
// Categories carry a description up to this version, and pages of offers
// keep their older layout up to it.
constexpr uint16_t kLastOldStoreVersion = 1290;
// Older offers in state 2 carry their end time and base price after this
// version.
constexpr uint16_t kLastVersionWithoutOfferEndTime = 1096;
// Disabled sub-offers name their reasons by index after this version, by
// text up to it.
constexpr uint16_t kLastVersionWithReasonTexts = 1299;
// Pages carry the list of disable reasons after this version.
constexpr uint16_t kLastVersionWithoutReasonList = 1309;
// Offers carry their collection as a u16 after this version, a text up to it.
constexpr uint16_t kLastVersionWithCollectionText = 1310;
// The category message ends with two bytes after this version.
constexpr uint16_t kLastVersionWithoutCategoryTrailer = 1331;

constexpr uint8_t kStateWithEndTime = SubOffer::kStateWithEndTime;

bool storeStates()
{
    return worldreading::feature(Crv::kFeatureStoreStates);
}

// A flag byte is set only when it is exactly 1.
bool readFlag(const InputMessagePtr& msg)
{
    return msg->getU8() == 1;
}

std::vector<std::string> readStrings(const InputMessagePtr& msg, size_t count)
{
    std::vector<std::string> strings;
    for (size_t i = 0; i < count; ++i)
        strings.push_back(msg->getString());
    return strings;
}

StoreCategory readCategory(const InputMessagePtr& msg, uint16_t version)
{
    StoreCategory category;
    category.name = msg->getString();
    if (version <= kLastOldStoreVersion)
        msg->getString(); // description
    if (storeStates())
        category.state = msg->getU8();
    category.icons = readStrings(msg, msg->getU8());
    category.parent = msg->getString();
    return category;
}

// Each top-level category with copies of its direct children, followed by
// those children as entries of their own; a child whose parent is no
// top-level category of the list, and every deeper level, is left out.
std::vector<StoreCategory> arrangeCategories(const std::vector<StoreCategory>& flat)
{
    std::vector<StoreCategory> arranged;
    for (const StoreCategory& category : flat) {
        if (!category.parent.empty())
            continue;
        StoreCategory top = category;
        for (const StoreCategory& child : flat) {
            if (!child.parent.empty() && child.parent == category.name)
                top.subCategories.push_back(child);
        }
        std::vector<StoreCategory> children = top.subCategories;
        arranged.push_back(std::move(top));
        for (StoreCategory& child : children)
            arranged.push_back(std::move(child));
    }
    return arranged;
}

StoreOffer readOlderOffer(const InputMessagePtr& msg, uint16_t version)
{
    StoreOffer offer;
    offer.id = msg->getU32();
    offer.name = msg->getString();
    offer.description = msg->getString();
    offer.price = msg->getU32();
    offer.state = msg->getU8();
    if (offer.state == kStateWithEndTime && storeStates() && version > kLastVersionWithoutOfferEndTime) {
        offer.stateNewUntil = msg->getU32();
        offer.basePrice = msg->getU32();
    }
    offer.disabled = readFlag(msg);
    if (storeStates() && offer.disabled)
        offer.reasonIdDisable = msg->getString();
    const uint8_t icons = msg->getU8();
    for (uint8_t i = 0; i < icons; ++i)
        offer.icon = msg->getString();
    const uint16_t subOffers = msg->getU16();
    for (uint16_t i = 0; i < subOffers; ++i) {
        SubOffer sub;
        sub.name = msg->getString();
        sub.description = msg->getString();
        sub.icons = readStrings(msg, msg->getU8());
        sub.parent = msg->getString();
        offer.subOffers.push_back(std::move(sub));
    }
    return offer;
}

SubOffer readSubOffer(const InputMessagePtr& msg, uint16_t version)
{
    SubOffer sub;
    sub.id = msg->getU32();
    sub.count = msg->getU16();
    sub.price = msg->getU32();
    sub.coinType = msg->getU8();
    sub.disabled = readFlag(msg);
    if (sub.disabled) {
        const uint8_t reasons = msg->getU8();
        for (uint8_t i = 0; i < reasons; ++i) {
            if (version > kLastVersionWithReasonTexts)
                sub.reasonIdDisable = msg->getU16();
            else
                msg->getString();
        }
    }
    sub.state = msg->getU8();
    if (sub.state == kStateWithEndTime) {
        sub.validUntil = msg->getU32();
        sub.basePrice = msg->getU32();
    }
    return sub;
}

void readOutfitColours(const InputMessagePtr& msg, StoreOffer& offer)
{
    offer.outfitHead = msg->getU8();
    offer.outfitBody = msg->getU8();
    offer.outfitLegs = msg->getU8();
    offer.outfitFeet = msg->getU8();
}

StoreOffer readOffer(const InputMessagePtr& msg, uint16_t version)
{
    StoreOffer offer;
    offer.name = msg->getString();
    const uint8_t subOffers = msg->getU8();
    for (uint8_t i = 0; i < subOffers; ++i)
        offer.subOffers.push_back(readSubOffer(msg, version));
    offer.type = msg->getU8();
    switch (offer.type) {
        case StoreOffer::kIcon:
            offer.icon = msg->getString();
            break;
        case StoreOffer::kMount:
            offer.mountId = msg->getU16();
            break;
        case StoreOffer::kOutfit:
            offer.outfitId = msg->getU16();
            readOutfitColours(msg, offer);
            break;
        case StoreOffer::kItem:
            offer.itemId = msg->getU16();
            break;
        case StoreOffer::kOutfitPerSex:
            offer.sex = msg->getU8();
            offer.maleOutfitId = msg->getU16();
            offer.femaleOutfitId = msg->getU16();
            readOutfitColours(msg, offer);
            break;
        default:
            break; // an unknown type carries nothing of its own
    }
    offer.tryOnType = msg->getU8();
    if (version > kLastVersionWithCollectionText)
        offer.collection = msg->getU16();
    else
        msg->getString();
    offer.popularityScore = msg->getU16();
    offer.stateNewUntil = msg->getU32();
    offer.configurable = readFlag(msg);
    offer.productsCapacity = msg->getU16();
    for (uint16_t i = 0; i < offer.productsCapacity; ++i) {
        msg->getString();
        msg->getU8();
        msg->getU16();
    }
    return offer;
}

HomeOffer readHomeOffer(const InputMessagePtr& msg, uint16_t version)
{
    HomeOffer offer;
    offer.name = msg->getString();
    offer.unknownByte = msg->getU8();
    offer.id = msg->getU32();
    offer.unknownU16 = msg->getU16();
    offer.price = msg->getU32();
    offer.coinType = msg->getU8();
    if (msg->getU8() == 1) {
        msg->getU8();
        if (version > kLastVersionWithReasonTexts)
            offer.disabledReasonIndex = msg->getU16();
        else
            msg->getString();
    }
    offer.unknownByte2 = msg->getU8();
    offer.type = msg->getU8();
    switch (offer.type) {
        case HomeOffer::kIcon:
            offer.icon = msg->getString();
            break;
        case HomeOffer::kMount:
            offer.mountClientId = msg->getU16();
            break;
        case HomeOffer::kOutfit:
            offer.sexId = msg->getU16();
            offer.lookHead = msg->getU8();
            offer.lookBody = msg->getU8();
            offer.lookLegs = msg->getU8();
            offer.lookFeet = msg->getU8();
            break;
        case HomeOffer::kItem:
            offer.itemType = msg->getU16();
            break;
        default:
            break;
    }
    offer.tryOnType = msg->getU8();
    offer.collection = msg->getU16();
    offer.popularityScore = msg->getU16();
    offer.stateNewUntil = msg->getU32();
    offer.userConfiguration = msg->getU8();
    offer.productsCapacity = msg->getU16();
    return offer;
}

Banner readBanner(const InputMessagePtr& msg)
{
    Banner banner;
    banner.image = msg->getString();
    banner.bannerType = msg->getU8();
    banner.offerId = msg->getU32();
    banner.unknownByte1 = msg->getU8();
    banner.unknownByte2 = msg->getU8();
    return banner;
}

} // namespace

void gameprotocol::parseStore(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t version = worldreading::clientVersion();
    if (version <= kLastVersionWithStoreCoinBalance)
        parseCoinBalance(protocol, msg);
    std::vector<StoreCategory> flat;
    const uint16_t count = msg->getU16();
    for (uint16_t i = 0; i < count; ++i)
        flat.push_back(readCategory(msg, version));
    if (version > kLastVersionWithoutCategoryTrailer) {
        msg->getU8();
        msg->getU8();
    }
    g_lua.callGlobalField("g_game", "onParseStoreGetCategories", arrangeCategories(flat));
}

void gameprotocol::parseStoreOffers(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t version = worldreading::clientVersion();
    StoreData page;
    page.categoryName = msg->getString();
    if (version <= kLastOldStoreVersion) {
        const uint16_t count = msg->getU16();
        for (uint16_t i = 0; i < count; ++i)
            page.storeOffers.push_back(readOlderOffer(msg, version));
        g_lua.callGlobalField("g_game", "onParseStoreCreateProducts", page);
        return;
    }

    page.redirectId = msg->getU32();
    msg->getU8();
    page.menuFilter = readStrings(msg, msg->getU8());
    const uint16_t skipped = msg->getU16();
    worldreading::skipField(*msg, skipped);
    if (version > kLastVersionWithoutReasonList)
        page.disableReasons = readStrings(msg, msg->getU16());
    const uint16_t entries = msg->getU16();
    if (page.categoryName == StoreData::kHomePage) {
        page.homeForm = true;
        for (uint16_t i = 0; i < entries; ++i)
            page.homeOffers.push_back(readHomeOffer(msg, version));
        const uint8_t banners = msg->getU8();
        for (uint8_t i = 0; i < banners; ++i)
            page.banners.push_back(readBanner(msg));
        page.bannerDelay = msg->getU8();
        g_lua.callGlobalField("g_game", "onParseStoreCreateHome", page);
        return;
    }
    for (uint16_t i = 0; i < entries; ++i)
        page.storeOffers.push_back(readOffer(msg, version));
    if (page.categoryName == StoreData::kSearchPage)
        page.tooManyResults = readFlag(msg);
    g_lua.callGlobalField("g_game", "onParseStoreCreateProducts", page);
}
