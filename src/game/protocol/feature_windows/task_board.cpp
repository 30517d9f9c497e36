// The task board: its bounty, weekly and shop pages, and the hunting-task
// slot message. The pages reach the scripts as tables keyed by text (numbers
// for the bounty and weekly pages, texts for the shop), built here and raised
// once everything of the page is read, so a page cut short raises nothing.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/encyclopedia/hunting_task_races.h"
#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game_features.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

using KeyTable = std::map<std::string, uint32_t>;
using TextTable = std::map<std::string, std::string>;

constexpr uint8_t kBountyPage = 0;
constexpr uint8_t kWeeklyPage = 1;
constexpr uint8_t kShopPage = 2;

// The message has no count for the upgrades, so this number fixes how many are read; it also marks
// the last one, which has its own curve.
constexpr uint8_t kUpgradeCount = 4;
constexpr uint8_t kLastRarity = 2;
constexpr uint8_t kBoughtState = 4;
constexpr uint32_t kSecondsPerDay = 86400;
// (end - now + 86399) above this is 256 days or more, shown as 255.
constexpr uint64_t kLastShownDaySum = 256 * uint64_t(kSecondsPerDay) - 1;
constexpr uint32_t kManyDays = 255;

// The shop's offer types; every other type is an item as well.
constexpr uint8_t kOfferLook = 1;
constexpr uint8_t kOfferLookWithAddons = 2;
constexpr uint8_t kOfferItem = 3;
constexpr uint8_t kOfferUpgrade = 4;

// From 1285 the hunting-task slot's state 5 carries one more byte.
constexpr uint16_t kFirstVersionWithSlotByte = 1285;

// The number tables hold only u32 values, so truth values go to the scripts as 1 or 0.
uint32_t flag(bool value)
{
    return value ? 1 : 0;
}

// A difficulty byte one up in 8 bits, kept within 1 and 4.
uint32_t difficultyStep(uint8_t raw)
{
    // The cast back to 8 bits matters: 255 + 1 wraps to 0 and gives 1. Otherwise 0 becomes 1, 3
    // becomes 4, and 7 becomes 8, which is cut to 4.
    const auto step = uint8_t(raw + 1);
    if (step == 0)
        return 1;
    return std::min<uint32_t>(step, 4);
}

bool finished(uint32_t current, uint32_t total)
{
    // A total of 0 is never finished; without that test an empty task at 0 of 0 would count as
    // done.
    return total != 0 && current >= total;
}

// The value curve of an upgrade at a level: the first three upgrades share
// one, the fourth has its own.
struct UpgradeCurve
{
    uint32_t lowSlope;
    uint32_t lowOffset;
    // Up to and including this level the low line applies, above it the high line.
    uint8_t lastLowLevel;
    uint32_t highSlope;
    uint32_t highOffset;
    // Limits the high line only; the low line is returned uncut.
    uint32_t cap;
    // From this level on readUpgrade shows no next value.
    uint8_t lastLevel;

    uint32_t value(uint32_t level) const
    {
        if (level == 0)
            return 0;
        if (level <= lastLowLevel)
            return lowSlope * level + lowOffset;
        return std::min(highSlope * level + highOffset, cap);
    }
};

// At level 26 the low line gives 50 * 26 + 200 = 1500, and at 27 the high line goes on with 25 *
// 27 + 850 = 1525. Level 166 reaches the cap: 25 * 166 + 850 = 5000.
constexpr UpgradeCurve kBonusCurve{50, 200, 26, 25, 850, 5000, 166};
// Level 20 gives 100 * 20 = 2000, level 21 gives 50 * 21 + 1000 = 2050, and level 180 reaches the
// cap of 10000.
constexpr UpgradeCurve kLastUpgradeCurve{100, 0, 20, 50, 1000, 10000, 180};

// The message holds only the level and the cost; the values shown for this level and the next are
// computed here from the curve of the upgrade's position.
KeyTable readUpgrade(const InputMessagePtr& msg, uint8_t position)
{
    const UpgradeCurve& curve = position + 1 == kUpgradeCount ? kLastUpgradeCurve : kBonusCurve;
    const uint8_t level = msg->getU8();
    msg->getU8();
    KeyTable upgrade;
    upgrade["isActiveUpgrade"] = msg->getU8();
    const uint16_t cost = msg->getU16();
    upgrade["upgradeCost"] = cost;
    upgrade["currentValue"] = curve.value(level);
    // 0 stands for no next level, which is so when the cost is 0 or the curve has ended. On the
    // shared curve, level 10 with a cost shows 700 now and 750 next.
    upgrade["nextValue"] = cost == 0 || level >= curve.lastLevel ? 0 : curve.value(level + 1u);
    return upgrade;
}

// The races a preferred slot may name: the board races of the static data,
// ascending and each once.
std::vector<uint16_t> preferableRaces()
{
    std::vector<uint16_t> races;
    for (const RaceType& race : g_things.getRaceBank()) {
        if (isBoardRace(race))
            races.push_back(uint16_t(race.raceId));
    }
    // Sorting has to come first, since std::unique drops only equal neighbours.
    std::sort(races.begin(), races.end());
    races.erase(std::unique(races.begin(), races.end()), races.end());
    return races;
}

// Whole days until the end time, rounded up, 0 once it has passed.
uint32_t remainingDays(uint32_t endTime)
{
    const auto now = uint32_t(stdext::time());
    // Besides giving 0 for a passed or unset end, this keeps the unsigned subtraction below from
    // wrapping round.
    if (endTime == 0 || now >= endTime)
        return 0;
    // Adding a day less one second rounds up: 1 second left gives 1 day, 86400 seconds still 1,
    // and 86401 give 2. The sum is taken in 64 bits so that a far end time cannot overflow it.
    const uint64_t sum = uint64_t(endTime - now) + kSecondsPerDay - 1;
    if (sum > kLastShownDaySum)
        return kManyDays;
    return uint32_t(sum / kSecondsPerDay);
}

} // namespace

void gameprotocol::parseTaskBoardData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint8_t subtype = msg->getU8();
    switch (subtype) {
        case kBountyPage:
            parseTaskBoardBountyData(protocol, msg);
            break;
        case kWeeklyPage:
            parseTaskBoardWeeklyData(protocol, msg);
            break;
        case kShopPage:
            parseTaskBoardShopData(protocol, msg);
            break;
        default:
            // The pages have different layouts, so a message with another subtype cannot be read;
            // the exception leaves before any event is raised.
            throw stdext::exception("[ProtocolGame::parseTaskBoardData] Unknown subtype {}", subtype);
    }
}

void gameprotocol::parseTaskBoardBountyData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    std::vector<KeyTable> tasks(msg->getU8());
    for (KeyTable& task : tasks) {
        task["taskIndex"] = msg->getU8();
        task["raceId"] = msg->getU16();
        task["totalKills"] = msg->getU16();
        task["rewardXp"] = msg->getU32();
        task["rewardPoints"] = msg->getU8();
        task["currentKills"] = msg->getU16();
        const uint8_t state = msg->getU8();
        // States 1 and 2 both count as active and 3 as completed; with any other state both flags
        // are 0.
        task["isActive"] = flag(state == 1 || state == 2);
        task["isCompleted"] = flag(state == 3);
        // Rarities above 2 are shown as 2.
        task["rarity"] = std::min(msg->getU8(), kLastRarity);
        task["rewardReroll"] = 1;
    }
    KeyTable main;
    main["rerollPoints"] = msg->getU8();
    // The sense is turned round: a byte of 0 means the claim flag is set.
    main["claimDaily"] = flag(msg->getU8() == 0);
    main["difficulty"] = difficultyStep(msg->getU8());
    std::vector<KeyTable> upgrades;
    for (uint8_t position = 0; position < kUpgradeCount; ++position)
        upgrades.push_back(readUpgrade(msg, position));
    std::vector<KeyTable> slots(msg->getU8());
    for (size_t i = 0; i < slots.size(); ++i) {
        KeyTable& slot = slots[i];
        // The message does not number the slots; their place gives the number, starting from 1.
        slot["slot"] = uint32_t(i + 1);
        // Also turned round: 0 in the message is a locked slot.
        slot["locked"] = flag(msg->getU8() == 0);
        slot["preferred"] = msg->getU16();
        slot["unwanted"] = msg->getU16();
        slot["price"] = 0;
    }
    g_lua.callGlobalField("g_game", "onBountyTaskData", main, tasks, upgrades);
    // The selectable races come from the static data, not from the message, and are gathered anew
    // for each bounty page.
    g_lua.callGlobalField("g_game", "onBountyPreferredData", slots, 0, preferableRaces());
}

void gameprotocol::parseTaskBoardWeeklyData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t anyTotal = msg->getU16();
    const uint16_t anyCurrent = msg->getU16();
    // The page opens with a total and a count for kills of any creature. They become an entry with
    // race id 0 at the head of the list, but only if one of them is not 0.
    const bool anyCreature = anyTotal != 0 || anyCurrent != 0;
    std::vector<KeyTable> kills;
    if (anyCreature)
        kills.push_back({{"raceId", 0}, {"current", anyCurrent}, {"total", anyTotal}});
    const uint8_t killCount = msg->getU8();
    for (uint8_t i = 0; i < killCount; ++i) {
        KeyTable task;
        task["raceId"] = msg->getU16();
        task["total"] = msg->getU16();
        task["current"] = msg->getU16();
        kills.push_back(std::move(task));
    }
    // Done after the whole list is built, so that the any-creature entry gets its state as well.
    for (KeyTable& task : kills)
        task["state"] = flag(finished(task["current"], task["total"]));
    std::vector<KeyTable> deliveries(msg->getU8());
    for (KeyTable& task : deliveries) {
        task["slotIndex"] = msg->getU8();
        task["itemId"] = msg->getU16();
        // This byte and the next are dropped, but must be consumed to reach the total.
        msg->getU8();
        msg->getU8();
        task["total"] = msg->getU32();
        task["current"] = msg->getU32();
        task["claimed"] = msg->getU8();
        // A claimed delivery counts as done whatever its amounts say.
        task["state"] = flag(task["claimed"] != 0 || finished(task["current"], task["total"]));
    }
    // Kept raw for now: whether it is shown depends on fields that come later in the message.
    const uint8_t difficulty = msg->getU8();
    KeyTable weekly;
    weekly["maxExperience"] = msg->getU32();
    weekly["maxDeliveryExperience"] = msg->getU32();
    weekly["completedKillTasks"] = msg->getU8();
    weekly["completedDeliveryTasks"] = msg->getU8();
    weekly["weeklyProgressFinished"] = msg->getU8();
    const uint8_t unlocked = msg->getU8();
    const uint32_t endTime = msg->getU32();
    const bool extraSlot = msg->getU8() != 0;
    weekly["pointsEarned"] = msg->getU32();
    weekly["vaelsignsEarned"] = msg->getU32();
    // The week counts as started once there is any kill or delivery task or the progress byte is
    // set. Until then the difficulty goes out as 0, a value difficultyStep never returns.
    const bool started = anyCreature || killCount != 0 || !deliveries.empty() || weekly["weeklyProgressFinished"] != 0;
    weekly["difficulty"] = started ? difficultyStep(difficulty) : 0;
    weekly["unlockedDifficulty"] = difficultyStep(unlocked);
    const LocalPlayerPtr& player = protocol.getLocalPlayer();
    // Without a local player the level is given as 0.
    weekly["currentPlayerLevel"] = player ? player->getLevel() : 0;
    weekly["remainingDays"] = remainingDays(endTime);
    weekly["totalTaskSlots"] = extraSlot ? 9 : 6;
    weekly["extraSlot"] = flag(extraSlot);
    g_lua.callGlobalField("g_game", "onWeeklyTaskData", weekly, kills, deliveries);
}

void gameprotocol::parseTaskBoardShopData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    std::vector<TextTable> offers;
    offers.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t type = msg->getU8();
        std::string title;
        std::string description;
        uint32_t value = 0;
        uint32_t addons = 0;
        uint32_t price = 0;
        bool bought = false;
        uint32_t currentPurchases = 0;
        uint32_t nextCost = 0;
        // An upgrade offer has a layout of its own, with no title, description or value; those
        // keep their empty defaults in the table.
        if (type == kOfferUpgrade) {
            const uint16_t purchases = msg->getU16();
            nextCost = msg->getU32();
            const uint8_t state = msg->getU8();
            // The number sent is one above the number shown: 5 gives 4, and 1 gives 0. The test
            // for 0 keeps the unsigned subtraction from wrapping.
            currentPurchases = purchases == 0 ? 0 : purchases - 1u;
            price = nextCost;
            // An upgrade with no next cost also counts as bought, whatever its state byte.
            bought = state == kBoughtState || nextCost == 0;
        } else {
            title = msg->getString();
            description = msg->getString();
            value = msg->getU32();
            if (type == kOfferLookWithAddons)
                addons = msg->getU8();
            // Only item offers have this extra u32; it is dropped, but leaving it unread would
            // make it the price.
            if (type == kOfferItem)
                msg->getU32();
            price = msg->getU32();
            bought = msg->getU8() == kBoughtState;
        }
        // The one value field is a look type or an item id depending on the offer type, so it goes
        // into just one of the two keys and the other gets 0.
        const bool look = type == kOfferLook || type == kOfferLookWithAddons;
        const bool item = !look && type != kOfferUpgrade;
        offers.push_back({
            {"id", std::to_string(i)},
            {"offerType", std::to_string(type)},
            {"title", title},
            {"description", description},
            {"price", std::to_string(price)},
            {"bought", bought ? "1" : "0"},
            {"lookType", std::to_string(look ? value : 0)},
            {"lookAddons", std::to_string(addons)},
            {"itemId", std::to_string(item ? value : 0)},
            {"maxPurchases", "0"},
            {"currentPurchases", std::to_string(currentPurchases)},
            {"nextCost", std::to_string(nextCost)},
        });
    }
    g_lua.callGlobalField("g_game", "onTaskHuntingShopData", offers);
}

// Nothing is kept or raised here; the reads serve only to consume the right number of bytes for
// each state, so that whatever follows in the message is found at its proper place.
void gameprotocol::parseTaskHuntingData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU8();
    const uint8_t state = msg->getU8();
    switch (state) {
        case 0:
            msg->getU8();
            break;
        case 1:
            break;
        case 2:
        case 3:
            // A u16 count, then 3 bytes for each pair; a count of 0 reads no pairs.
            for (uint16_t pairs = msg->getU16(); pairs > 0; --pairs) {
                msg->getU16();
                msg->getU8();
            }
            break;
        case 4:
            msg->getU16();
            msg->getU8();
            msg->getU16();
            msg->getU16();
            msg->getU8();
            break;
        case 5:
            msg->getU16();
            msg->getU8();
            msg->getU16();
            msg->getU16();
            // State 5 thus takes 7 bytes before version 1285 and 8 from then on, as many as state
            // 4.
            if (gameFeatures().getClientVersion() >= kFirstVersionWithSlotByte)
                msg->getU8();
            break;
        default:
            break;
    }
    // Closes the message in every state, also in those the switch does not list.
    msg->getU32();
}
