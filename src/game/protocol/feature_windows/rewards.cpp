// The daily reward wall, the blessings and the premium trigger. What is read
// goes to the scripts as it stands; the client keeps only the blessing bits
// on the local player.

#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

// Values of a day's redeem mode, which decide the layout parseRewardDay reads after it.
constexpr uint8_t kPickItems = 1;
constexpr uint8_t kFixedBundle = 2;

// Values of a bundle entry's type, which decide the fields that follow the type byte.
constexpr uint8_t kBundleItem = 1;
constexpr uint8_t kBundleWildcards = 2;
constexpr uint8_t kBundleExperienceBoost = 3;

// The blessings message carries its second value after this version.
constexpr uint16_t kLastVersionWithoutBlessingStatus = 1199;
// The premium trigger carries one more byte up to this version.
constexpr uint16_t kLastVersionWithPremiumTail = 1096;

// Fills only the fields that the entry's type carries; the others stay as the record initialises
// them. The type is kept in the record, so a reader can tell which fields have meaning.
DailyRewardBundle readBundleEntry(const InputMessagePtr& msg)
{
    DailyRewardBundle entry;
    entry.bundleType = msg->getU8();
    switch (entry.bundleType) {
        case kBundleItem:
            entry.itemId = msg->getU16();
            entry.name = msg->getString();
            entry.count = msg->getU8();
            break;
        case kBundleWildcards:
            entry.count = msg->getU8();
            // The message sends only a count for this type, so the name is supplied here.
            entry.name = "Hunt Wildcards";
            break;
        case kBundleExperienceBoost:
            // This type has a u16 and no count; the u16 is stored in the item id field.
            entry.itemId = msg->getU16();
            entry.name = "XP Boost";
            break;
        // An unlisted type takes nothing beyond its type byte, so the next entry is read from the
        // byte right after it.
        default:
            break;
    }
    return entry;
}

// One reward day; modes other than picking and a bundle carry nothing more.
DailyRewardDay parseRewardDay(const InputMessagePtr& msg)
{
    DailyRewardDay day;
    day.redeemMode = msg->getU8();
    if (day.redeemMode == kPickItems) {
        // Two counts in a row: first how many items may be picked, then how many are on offer and
        // follow as entries.
        day.itemsToSelect = msg->getU8();
        day.selectableItems.resize(msg->getU8());
        for (auto& item : day.selectableItems) {
            item.itemId = msg->getU16();
            item.name = msg->getString();
            item.weight = msg->getU32();
        }
    } else if (day.redeemMode == kFixedBundle) {
        const uint8_t count = msg->getU8();
        for (uint8_t i = 0; i < count; ++i)
            day.bundleItems.push_back(readBundleEntry(msg));
    }
    return day;
}

} // namespace

void gameprotocol::parseOpenRewardWall(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t first = msg->getU8();
    const uint32_t second = msg->getU32();
    const uint8_t third = msg->getU8();
    // Chooses between two layouts. Non-zero: a text, then a byte telling whether a u16 follows.
    // Zero: a u8, a u32 and a u16. Both then end with the same u16.
    const uint8_t flag = msg->getU8();
    // The values start out empty or 0 because each layout fills only some of them, while the event
    // passes all nine every time.
    std::string text;
    uint16_t sixth = 0;
    uint32_t seventh = 0;
    uint8_t ninth = 0;
    if (flag != 0) {
        text = msg->getString();
        if (msg->getU8() != 0)
            sixth = msg->getU16();
    } else {
        // The variables are numbered by their place in the event, not in the message, so the ninth
        // is read first here and the sixth last.
        ninth = msg->getU8();
        seventh = msg->getU32();
        sixth = msg->getU16();
    }
    const uint16_t eighth = msg->getU16();
    g_lua.callGlobalField("g_game", "onOpenRewardWall", first, second, third, flag, text, sixth, seventh, eighth,
                          ninth);
}

void gameprotocol::parseDailyReward(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    DailyRewardData data;
    data.days = msg->getU8();
    // The two rewards of a day stand side by side: for 2 days the order is free, premium, free,
    // premium.
    for (uint8_t day = 0; day < data.days; ++day) {
        data.freeRewards.push_back(parseRewardDay(msg));
        data.premiumRewards.push_back(parseRewardDay(msg));
    }
    data.bonuses.resize(msg->getU8());
    for (auto& bonus : data.bonuses) {
        bonus.name = msg->getString();
        bonus.id = msg->getU8();
    }
    data.maxUnlockableDragons = msg->getU8();
    g_lua.callGlobalField("g_game", "onDailyReward", data);
}

void gameprotocol::parseDailyRewardCollectionState(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t state = msg->getU8();
    g_lua.callGlobalField("g_game", "onDailyRewardCollectionState", state);
}

void gameprotocol::parseRewardHistory(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    std::vector<std::tuple<uint32_t, bool, std::string, uint16_t>> entries(msg->getU8());
    for (auto& [time, flag, description, value] : entries) {
        time = msg->getU32();
        flag = msg->getU8() != 0;
        description = msg->getString();
        value = msg->getU16();
    }
    g_lua.callGlobalField("g_game", "onRewardHistory", entries);
}

void gameprotocol::parseBlessings(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t blessings = msg->getU16();
    // Up to version 1199 the status is 0 and no byte is taken for it.
    const uint8_t status = gameFeatures().getClientVersion() > kLastVersionWithoutBlessingStatus ? msg->getU8() : 0;
    // Both values are read before the player is looked at, so the message is consumed even when
    // there is no local player.
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        player->setBlessings(blessings, status);
}

void gameprotocol::parseBlessDialog(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    BlessDialogData dialog;
    dialog.totalBless = msg->getU8();
    // The total is also the length of the list that follows it.
    dialog.blesses.resize(dialog.totalBless);
    for (auto& bless : dialog.blesses) {
        bless.blessBitwise = msg->getU16();
        bless.playerBlessCount = msg->getU8();
        bless.store = msg->getU8();
    }
    // Nine single bytes, read in the order of this list. The list is therefore the message layout:
    // moving an entry would put values into the wrong fields without any error.
    for (uint8_t* value : {&dialog.premium, &dialog.promotion, &dialog.pvpMinXpLoss, &dialog.pvpMaxXpLoss,
                           &dialog.pveExpLoss, &dialog.equipPvpLoss, &dialog.equipPveLoss, &dialog.skull, &dialog.aol})
        *value = msg->getU8();
    dialog.logs.resize(msg->getU8());
    for (auto& log : dialog.logs) {
        log.timestamp = msg->getU32();
        log.colorMessage = msg->getU8();
        log.historyMessage = msg->getString();
    }
    g_lua.callGlobalField("g_game", "onUpdateBlessDialog", dialog);
}

void gameprotocol::parsePremiumTrigger(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // The first byte is a length in bytes, and that many are passed over. Nothing here is kept or
    // raised.
    worldreading::skipField(*msg, msg->getU8());
    if (gameFeatures().getClientVersion() <= kLastVersionWithPremiumTail)
        msg->getU8();
}
