// The forge's messages: its configuration, the window's contents, the result
// of an operation, the history and the window's closing. Everything read goes
// to the scripts; the client keeps no forge state.

#include <vector>

#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "script/lua_interface.h"

namespace {

// The dust limits are u16 after this version, u8 up to it.
constexpr uint16_t kLastVersionWithNarrowDust = 1315;
// The fixed tail of dust rules without the fusion grades: four rule bytes,
// the two limits, five fusion and transfer bytes, and one byte more for each
// convergence value.
constexpr int kDustTailNarrow = 11;
// Two bytes more than the narrow tail because both limits widen from u8 to u16: 4 + 2 * 2 + 5 =
// 13.
constexpr int kDustTailWide = 13;
// Added on top of either tail, so a wide tail with convergence skips 13 + 2 = 15 bytes.
constexpr int kConvergenceDustBytes = 2;

constexpr uint8_t kFusionAction = 1;
// A bonus of 2 is followed by a core count and one of 4 to 8 by an item; after other values the
// message has nothing more to read.
constexpr uint8_t kBonusCores = 2;
constexpr uint8_t kFirstItemBonus = 4;
constexpr uint8_t kLastItemBonus = 8;

// Reads a u8 count, then 9 bytes per entry; a count of 0 gives an empty list. The class prices and
// both convergence price lists share this layout.
std::vector<ForgeTierPrice> readTierPrices(const InputMessagePtr& msg)
{
    std::vector<ForgeTierPrice> prices(msg->getU8());
    for (auto& price : prices) {
        price.tier = msg->getU8();
        price.price = msg->getU64();
    }
    return prices;
}

// Takes 5 bytes in wire order: id, tier, count. Fusion items, convergence groups and transfer
// donors all rely on it.
ForgeItemInfo readItem(const InputMessagePtr& msg)
{
    ForgeItemInfo item;
    item.id = msg->getU16();
    item.tier = msg->getU8();
    item.count = msg->getU16();
    return item;
}

// Donors with their tiers, then receivers, which carry none.
ForgeTransferData readTransfer(const InputMessagePtr& msg)
{
    ForgeTransferData transfer;
    transfer.donors.resize(msg->getU16());
    for (auto& donor : transfer.donors)
        donor = readItem(msg);
    // A receiver takes 4 bytes against a donor's 5, so readItem cannot be used here.
    transfer.receivers.resize(msg->getU16());
    for (auto& receiver : transfer.receivers) {
        receiver.id = msg->getU16();
        receiver.count = msg->getU16();
    }
    return transfer;
}

std::vector<ForgeTransferData> readTransfers(const InputMessagePtr& msg)
{
    std::vector<ForgeTransferData> transfers;
    const uint8_t count = msg->getU8();
    for (uint8_t i = 0; i < count; ++i)
        transfers.push_back(readTransfer(msg));
    return transfers;
}

} // namespace

// The layout hangs on two features and the client version, not on anything in the message, so a
// wrong setting shifts every later read.
void gameprotocol::parseItemClasses(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    ForgeConfigData config;
    config.classPrices.resize(msg->getU8());
    for (auto& prices : config.classPrices) {
        prices.classId = msg->getU8();
        prices.tiers = readTierPrices(msg);
    }
    // Settled before the branch because both the full read and the skipped tail depend on it.
    config.hasConvergence = gameFeatures().getFeature(Crv::kFeatureForgeConvergence);
    // Version 1315 itself still reads u8 limits; 1316 is the first to read u16.
    const bool wideDust = gameFeatures().getClientVersion() > kLastVersionWithNarrowDust;
    if (gameFeatures().getFeature(Crv::kFeatureForgeGrades)) {
        config.fusionGrades.resize(msg->getU8());
        for (auto& grade : config.fusionGrades) {
            grade.tier = msg->getU8();
            grade.radiantCores = msg->getU8();
        }
        // These lists stand between the grades and the dust rules, fusion before transfer; without
        // the feature no bytes are sent for them.
        if (config.hasConvergence) {
            config.convergenceFusionPrices = readTierPrices(msg);
            config.convergenceTransferPrices = readTierPrices(msg);
        }
        config.dustPercent = msg->getU8();
        config.dustToSliver = msg->getU8();
        config.sliverToCore = msg->getU8();
        config.dustPercentUpgrade = msg->getU8();
        config.maxDustLevel = wideDust ? msg->getU16() : msg->getU8();
        config.maxDustCap = wideDust ? msg->getU16() : msg->getU8();
        config.normalDustFusion = msg->getU8();
        // Each convergence cost directly follows its normal counterpart, so the two cannot be read
        // together as one block.
        if (config.hasConvergence)
            config.convergenceDustFusion = msg->getU8();
        config.normalDustTransfer = msg->getU8();
        if (config.hasConvergence)
            config.convergenceDustTransfer = msg->getU8();
        config.fusionChanceBase = msg->getU8();
        config.fusionChanceImproved = msg->getU8();
        config.fusionReduceTierLoss = msg->getU8();
    } else {
        // The dust rules without the grades are not kept.
        worldreading::skipField(*msg, (wideDust ? kDustTailWide : kDustTailNarrow) +
                                          (config.hasConvergence ? kConvergenceDustBytes : 0));
    }
    // Raised in both branches; without the grades feature only the class prices and the
    // convergence flag have been filled in.
    g_lua.callGlobalField("g_game", "forgeData", config);
}

void gameprotocol::parseOpenForge(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    ForgeOpenData data;
    data.fusionItems.resize(msg->getU16());
    for (auto& item : data.fusionItems) {
        // Each fusion entry has a leading byte that is dropped, which makes it 6 bytes long; the
        // convergence groups below have none.
        msg->getU8();
        item = readItem(msg);
    }
    const uint16_t groups = msg->getU16();
    for (uint16_t i = 0; i < groups; ++i) {
        std::vector<ForgeItemInfo> group(msg->getU8());
        for (auto& item : group)
            item = readItem(msg);
        data.convergenceFusion.push_back(std::move(group));
    }
    // Both transfer lists have the same layout, so only their order tells normal from convergence.
    data.transfers = readTransfers(msg);
    data.convergenceTransfers = readTransfers(msg);
    // Read as u16 whatever the client version, unlike the limits in the configuration.
    data.dustLevel = msg->getU16();
    g_lua.callGlobalField("g_game", "onOpenForge", data);
}

void gameprotocol::parseForgeResult(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    ForgeResultData result;
    result.actionType = msg->getU8();
    // Only the value 1 counts as true, here and for the success byte.
    result.convergence = msg->getU8() == 1;
    result.success = msg->getU8() == 1;
    result.leftItemId = msg->getU16();
    result.leftTier = msg->getU8();
    result.rightItemId = msg->getU16();
    result.rightTier = msg->getU8();
    // This action ends with one dropped byte and leaves the bonus unset; other actions carry a
    // bonus that decides what follows.
    if (result.actionType == kFusionAction) {
        msg->getU8();
    } else {
        result.bonus = msg->getU8();
        if (result.bonus == kBonusCores) {
            result.coreCount = msg->getU8();
        } else if (result.bonus >= kFirstItemBonus && result.bonus <= kLastItemBonus) {
            // Overwrites the left item read above: with bonus 5, the scripts get the id and tier
            // from these last three bytes.
            result.leftItemId = msg->getU16();
            result.leftTier = msg->getU8();
        }
    }
    g_lua.callGlobalField("g_game", "forgeResultData", result);
}

void gameprotocol::parseBrowseForgeHistory(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t page = msg->getU16();
    const uint16_t lastPage = msg->getU16();
    const uint8_t count = msg->getU8();
    std::vector<ForgeHistory> entries(count);
    for (auto& entry : entries) {
        entry.createdAt = msg->getU32();
        entry.actionType = msg->getU8();
        entry.description = msg->getString();
        entry.bonus = msg->getU8();
    }
    // The count goes along with the list, which always has that many entries.
    g_lua.callGlobalField("g_game", "onBrowseForgeHistory", page, lastPage, count, entries);
}

// The message has no body to read; its arrival alone raises the event.
void gameprotocol::parseCloseForgeWindow(ProtocolGame& /*protocol*/, const InputMessagePtr& /*msg*/)
{
    g_lua.callGlobalField("g_game", "onCloseForgeCloseWindows");
}
