// The skill wheel's window state. Older servers leave out some trailing
// fields, so those are read only while bytes remain, and whatever is left
// after the last known field is reported and dropped rather than left to the
// dispatcher as a next opcode.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game_features.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "script/lua_interface.h"

namespace {

// The slot points have no count on the wire, so this number fixes how much is read: 36 u16 values,
// 72 bytes. A wrong value would shift every field after them.
constexpr size_t kWheelSlots = 36;
// Scroll entries carry their extra points after this protocol version.
constexpr uint16_t kLastVersionWithoutScrollPoints = 1499;
// The achievement points follow the upgrades after this protocol version.
constexpr uint16_t kLastVersionWithoutAchievementPoints = 1509;
// Gem types from which the regular and the supreme bonus are carried.
constexpr uint8_t kFirstTypeWithRegularBonus = 1;
// The two thresholds are cumulative: a gem of type 2 or above passes both tests and carries both
// bonuses.
constexpr uint8_t kFirstTypeWithSupremeBonus = 2;

using Upgrades = std::map<uint8_t, uint8_t>;

// What one message says about the wheel, filled field by field in wire order. The defaults matter:
// when the wheel may not be viewed, they are what the scripts receive.
struct WheelState
{
    uint8_t changeState = 0;
    uint8_t vocationId = 0;
    uint16_t points = 0;
    uint16_t extraPoints = 0;
    // The index is the slot number; a full read leaves exactly kWheelSlots entries.
    std::vector<uint16_t> pointInvested;
    // Scroll ids only; the extra points read with them are logged, not kept.
    std::vector<uint16_t> scrolls;
    std::vector<uint16_t> activeGems;
    std::vector<GemData> revealedGems;
    // Keyed by position, so the scripts get the entries by position rather than in wire order.
    Upgrades basicUpgraded;
    Upgrades supremeUpgraded;
};

// Guards the optional fields, so that a message that ends early leaves them out instead of being
// read past its end.
bool bytesRemain(const InputMessagePtr& msg)
{
    return msg->getUnreadSize() > 0;
}

uint16_t protocolVersion()
{
    return gameFeatures().getProtocolVersion();
}

void readInvestedPoints(const InputMessagePtr& msg, WheelState& wheel)
{
    wheel.pointInvested.reserve(kWheelSlots);
    g_logger.debug("[Wheel C++ Parse] pointInvested ({} slots)", kWheelSlots);
    for (size_t slot = 0; slot < kWheelSlots; ++slot) {
        wheel.pointInvested.push_back(msg->getU16());
        g_logger.debug("  [Slot {:>2}] points={}", slot, wheel.pointInvested.back());
    }
}

void readScrolls(const InputMessagePtr& msg, WheelState& wheel)
{
    const uint16_t count = msg->getU16();
    g_logger.debug("[Wheel C++ Parse] scrollCount={}", count);
    // The comparison is strict: 1499 reads bare ids, 1500 reads a byte after each id.
    const bool withPoints = protocolVersion() > kLastVersionWithoutScrollPoints;
    for (uint16_t i = 0; i < count; ++i) {
        wheel.scrolls.push_back(msg->getU16());
        // The remaining bytes are checked anew for each scroll, since the last entry may come
        // without its points byte.
        const uint8_t extraPoints = withPoints && bytesRemain(msg) ? msg->getU8() : 0;
        g_logger.debug("  [Scroll {}] id={} extraPoints={}", i, wheel.scrolls.back(), extraPoints);
    }
}

// Neither field reaches the scripts, but both must be consumed at this point, or the active gem
// count would be taken from the wrong byte.
void readTrailingFlags(const InputMessagePtr& msg)
{
    // The byte is read inside the log call's argument, so removing the log line would also remove
    // the read and shift what follows. The same holds for the achievement points.
    if (gameFeatures().getFeature(Crv::kFeatureHarmony) && bytesRemain(msg))
        g_logger.debug("[Wheel C++ Parse] hasMonkQuest read (value={})", msg->getU8());
    if (gameFeatures().getFeature(Crv::kFeatureVaelsignTasks))
        msg->getU16();
}

void readActiveGems(const InputMessagePtr& msg, WheelState& wheel)
{
    const uint8_t count = msg->getU8();
    g_logger.debug("[Wheel C++ Parse] activeGemCount={}", count);
    for (uint8_t i = 0; i < count; ++i) {
        wheel.activeGems.push_back(msg->getU16());
        g_logger.debug("  [ActiveGem {}] index={}", i, wheel.activeGems.back());
    }
}

// The length depends on the type read midway: 6 bytes for type 0, 7 for type 1 and 8 from type 2
// on. A bonus that is not sent keeps GemData's initial value.
GemData readGem(const InputMessagePtr& msg)
{
    GemData gem;
    gem.gemID = msg->getU16();
    gem.locked = msg->getU8();
    gem.gemDomain = msg->getU8();
    gem.gemType = msg->getU8();
    gem.lesserBonus = msg->getU8();
    if (gem.gemType >= kFirstTypeWithRegularBonus)
        gem.regularBonus = msg->getU8();
    if (gem.gemType >= kFirstTypeWithSupremeBonus)
        gem.supremeBonus = msg->getU8();
    return gem;
}

void readRevealedGems(const InputMessagePtr& msg, WheelState& wheel)
{
    const uint16_t count = msg->getU16();
    g_logger.debug("[Wheel C++ Parse] revealedGemCount={}", count);
    for (uint16_t i = 0; i < count; ++i) {
        // The reference is used only within this pass, because the next emplace_back may move the
        // gems.
        const GemData& gem = wheel.revealedGems.emplace_back(readGem(msg));
        g_logger.debug("  [RevealedGem {:02}] id={} locked={} domain={} type={} lesser={} regular={} supreme={}", i,
                       gem.gemID, gem.locked, gem.gemDomain, gem.gemType, gem.lesserBonus, gem.regularBonus,
                       gem.supremeBonus);
    }
}

// One upgrade map and the names its log lines give it.
struct UpgradeList
{
    const char* countName;
    const char* entryName;
};

constexpr UpgradeList kBasicUpgrades{"basicUpgraded", "BasicUpgrade"};
constexpr UpgradeList kSupremeUpgrades{"supremeUpgraded", "SupremeUpgrade"};

// A later entry for a position replaces the earlier one.
void readUpgrades(const InputMessagePtr& msg, Upgrades& upgrades, const UpgradeList& list)
{
    // The count is of wire entries, not of map entries: three entries for positions 4, 4 and 7
    // leave two in the map.
    const uint8_t count = msg->getU8();
    g_logger.debug("[Wheel C++ Parse] {} count={}", list.countName, count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t position = msg->getU8();
        const uint8_t value = msg->getU8();
        upgrades[position] = value;
        g_logger.debug("  [{} {}] pos={} val={}", list.entryName, i, position, value);
    }
}

// Bytes after the last known field: reported in hex and consumed.
void dropLeftover(const InputMessagePtr& msg)
{
    // Taken once before the loop, because each byte read lowers the unread size.
    const int left = msg->getUnreadSize();
    if (left <= 0)
        return;
    std::string hex;
    // Each byte becomes two hex digits and a space, so 0a and ff give "0a ff ".
    hex.reserve(size_t(left) * 3);
    for (int i = 0; i < left; ++i)
        hex += fmt::format("{:02x} ", msg->getU8());
    g_logger.warning("[Wheel C++ Parse] {} bytes left after parseOpenWheelWindow (discarded).", left);
    g_logger.warning("[Wheel C++ Parse] Extra bytes (hex): {}", hex);
}

// Both outcomes of the message end here, so the scripts always get the same argument list. The
// arguments are positional, and their order must match the script handler.
void raiseSkillWheel(uint32_t playerId, uint8_t canView, const WheelState& wheel)
{
    // The last argument has no meaning on this side; the scripts expect it.
    constexpr int kReserved = 0;
    g_lua.callGlobalField("g_game", "onSkillWheel", playerId, canView, wheel.changeState, wheel.vocationId,
                          wheel.points, wheel.extraPoints, wheel.pointInvested, wheel.scrolls, wheel.activeGems,
                          wheel.revealedGems, wheel.basicUpgraded, wheel.supremeUpgraded, kReserved);
}

} // namespace

void gameprotocol::parseOpenWheelWindow(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t playerId = msg->getU32();
    g_logger.debug("[Wheel C++ Parse] parseOpenWheelWindow -> playerId={}", playerId);
    const uint8_t canView = msg->getU8();
    g_logger.debug("[Wheel C++ Parse] canView={}", canView);
    WheelState wheel;
    // No further field is read in this case; the scripts still get the event, with zeros and empty
    // lists.
    if (canView == 0) {
        g_logger.debug("[Wheel C++ Parse] Player cannot open the skill wheel.");
        raiseSkillWheel(playerId, canView, wheel);
        return;
    }
    wheel.changeState = msg->getU8();
    wheel.vocationId = msg->getU8();
    g_logger.debug("[Wheel C++ Parse] changeState={} vocationId={}", wheel.changeState, wheel.vocationId);
    wheel.points = msg->getU16();
    wheel.extraPoints = msg->getU16();
    g_logger.debug("[Wheel C++ Parse] points={} extraPoints={}", wheel.points, wheel.extraPoints);
    // From here on the order of the calls is the wire order. No field carries a tag, so swapping
    // two calls would misread the rest.
    readInvestedPoints(msg, wheel);
    readScrolls(msg, wheel);
    readTrailingFlags(msg);
    readActiveGems(msg, wheel);
    readRevealedGems(msg, wheel);
    readUpgrades(msg, wheel.basicUpgraded, kBasicUpgrades);
    readUpgrades(msg, wheel.supremeUpgraded, kSupremeUpgrades);
    if (protocolVersion() > kLastVersionWithoutAchievementPoints && bytesRemain(msg))
        g_logger.debug("[Wheel C++ Parse] earnedFromAchievements={}", msg->getU8());
    // Must follow the last optional field, so that only unknown bytes are dropped.
    dropLeftover(msg);
    raiseSkillWheel(playerId, canView, wheel);
}
