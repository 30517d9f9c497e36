// The client's messages about the player: equipping, the outfit and mount,
// the vocation and offline training choices, containers and their items,
// quick loot and the stash, the quest log and trackers, the locating-spell
// restrictions, the skill wheel, weapon proficiency and the party analyser.

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/app/logger.h"
#include "game/protocol/player/player_requests.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/outfit.h"

namespace {

// Offline training choices run from 0 to this one.
constexpr int64_t kLastOfflineTrainingChoice = 6;
// From these client versions the outfit message grows its extra fields.
constexpr uint16_t kOutfitFramedVersion = 1280;
// Compared with `>`, like the framed version above it: a client at exactly 1333 writes no mount
// flag, while 1334 does.
constexpr uint16_t kOutfitMountFlagVersion = 1333;
// Zero bytes written after the mount id, and only where the mount feature is on and the client is
// above 1280.
constexpr int kOutfitMountPadding = 4;

// Quick-loot container actions and the fields each one carries.
constexpr int64_t kQuickLootAssignItem = 0;
// This action carries a flag and no category. Its number lies below kQuickLootLastCategoryAction,
// so it has to be tested before that range check.
constexpr int64_t kQuickLootSetFlag = 3;
constexpr int64_t kQuickLootAssignItemAgain = 4;
// Upper end of the actions that carry a category alone. With 0, 3 and 4 handled first, that leaves
// 1, 2, 5 and 6.
constexpr int64_t kQuickLootLastCategoryAction = 6;
// From this client version on, quick loot writes its variant.
constexpr uint16_t kQuickLootVariantAfterVersion = 1331;
// The variant that loots everything under the position: no item follows.
constexpr int64_t kQuickLootAllVariant = 2;
// The stash stow action that names how many to stow.
constexpr int64_t kStashStowCount = 0;
// A withdrawal from the stash is this action byte.
constexpr uint8_t kStashWithdrawAction = 3;
// From above this client version the quest tracker request carries three
// more values.
constexpr uint16_t kTrackerOptionsVersion = 1409;

// The count goes ahead of the strings, so an empty list still takes its place in the message as a
// count of zero, and the list after it starts where the reader expects.
void writeNames(ClientMessage& msg, const std::vector<std::string>& names, std::string_view field)
{
    msg.count16(names.size(), field);
    for (const std::string& name : names)
        msg.string(name, field);
}

// --- skill wheel -------------------------------------------------------------------

constexpr size_t kWheelSlots = 36;
// Callers pass this value for a gem slot with nothing in it. It is turned into a false flag and
// never written as an id, so 65535 cannot be used as a real gem id.
constexpr int64_t kEmptyGemSlot = 0xffff;

// The gem actions whose param is a u16; action 4 adds the position.
bool gemActionHasWideParam(int64_t action)
{
    // Every other action, 1 and 4 included, writes its param as a single u8. Adding an action here
    // changes the length of its message.
    return action == 0 || action == 2 || action == 3;
}
constexpr int64_t kGemActionWithPosition = 4;

// --- weapon proficiency and party analyser -----------------------------------------

constexpr int64_t kProficiencyApply = 3;
// The only party analyser action that writes the entries; the others send the action byte alone.
constexpr int64_t kPartyAnalyzerEntries = 3;

bool proficiencyActionHasValue(int64_t action)
{
    // Action 3 has a layout of its own, written by sendWeaponProficiencyApply under the same
    // opcode, so it is not listed here.
    return action == 0 || action == 2;
}

} // namespace

// --- equipment, outfit and mount ---------------------------------------------------

void gameprotocol::sendEquipItemWithCountOrSubType(ProtocolGame& protocol, int64_t itemId, int64_t countOrSubType)
{
    // The feature picks the width of the last field, so the same count may take one or two bytes
    // depending on the session. The opcode is shared with sendEquipItemWithTier.
    sendClientMessage(protocol, "sendEquipItemWithCountOrSubType", clientopcodes::kEquipItem, [&](ClientMessage& msg) {
        msg.u16(itemId, "item id")
            .u8OrU16(g_game.getFeature(Crv::kFeatureCountU16), countOrSubType, "count or sub-type");
    });
}

// Same opcode as the count form, but the byte after the item id is a tier. Nothing in the message
// says which of the two it is, so the caller has to pick the form that fits the item.
void gameprotocol::sendEquipItemWithTier(ProtocolGame& protocol, int64_t itemId, int64_t tier)
{
    sendClientMessage(protocol, "sendEquipItemWithTier", clientopcodes::kEquipItem,
                      [&](ClientMessage& msg) { msg.u16(itemId, "item id").u8(tier, "tier"); });
}

void gameprotocol::sendRequestOutfit(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendRequestOutfit", clientopcodes::kRequestOutfit);
}

void gameprotocol::sendChangeOutfit(ProtocolGame& protocol, const Outfit& outfit)
{
    // Above version 1280 the message gains three runs of zeros: one byte in front, four after the
    // mount and one after the familiar. They are tied to this one flag so that they come and go
    // together.
    const bool framed = g_game.getClientVersion() > kOutfitFramedVersion;
    sendClientMessage(protocol, "sendChangeOutfit", clientopcodes::kChangeOutfit, [&](ClientMessage& msg) {
        if (framed)
            msg.zeros(1);
        // The reader can tell the fields apart only by their order, and each optional one hangs on
        // its own feature or version test. A new field must go at its exact place, since
        // everything behind it shifts.
        msg.u8OrU16(g_game.getFeature(Crv::kFeatureLooktypeU16), outfit.getId(), "type");
        msg.u8(outfit.getHead(), "head").u8(outfit.getBody(), "body");
        msg.u8(outfit.getLegs(), "legs").u8(outfit.getFeet(), "feet");
        if (g_game.getFeature(Crv::kFeaturePlayerAddons))
            msg.u8(outfit.getAddons(), "addons");
        // The padding belongs to the mount id: without the mount feature neither is written, even
        // for a framed message.
        if (g_game.getFeature(Crv::kFeaturePlayerMounts)) {
            msg.u16(outfit.getMount(), "mount");
            if (framed)
                msg.zeros(kOutfitMountPadding);
        }
        // This test stands outside the mount feature's block, so from 1334 on the flag is written
        // whether or not a mount id went before it. It is true for any mount id other than 0.
        if (g_game.getClientVersion() > kOutfitMountFlagVersion)
            msg.boolean(outfit.getMount() != 0);
        if (g_game.getFeature(Crv::kFeatureOutfitFamiliars))
            msg.u16(outfit.getFamiliar(), "familiar");
        // This zero closes the framed part but not always the message: the wings, auras, effects
        // and shader still follow it when their feature is on.
        if (framed)
            msg.zeros(1);
        if (g_game.getFeature(Crv::kFeatureWingsAurasEffects)) {
            msg.u16(outfit.getWing(), "wings").u16(outfit.getAura(), "auras").u16(outfit.getEffect(), "effects");
            msg.string(outfit.getShader(), "shaders");
        }
    });
}

void gameprotocol::sendMountStatus(ProtocolGame& protocol, bool mounted)
{
    // A session without mounts gets an error in the log and no message, unlike the container
    // requests below, which return silently when their feature is off.
    if (!g_game.getFeature(Crv::kFeaturePlayerMounts)) {
        g_logger.error("ProtocolGame::sendMountStatus does not support the current protocol.");
        return;
    }
    sendClientMessage(protocol, "sendMountStatus", clientopcodes::kMountStatus,
                      [&](ClientMessage& msg) { msg.boolean(mounted); });
}

// --- vocation and offline training -------------------------------------------------

void gameprotocol::sendTutorialChangeVocation(ProtocolGame& protocol, int64_t vocation)
{
    sendClientMessage(protocol, "sendTutorialChangeVocation", clientopcodes::kTutorialChangeVocation,
                      [&](ClientMessage& msg) { msg.u8(vocation, "vocation"); });
}

void gameprotocol::sendStartOfflineTraining(ProtocolGame& protocol, int64_t choice)
{
    // A choice of 7 or more is dropped without a message or a log line; 6 is the highest that goes
    // out.
    if (choice > kLastOfflineTrainingChoice)
        return;
    sendClientMessage(protocol, "sendStartOfflineTraining", clientopcodes::kStartOfflineTraining,
                      [&](ClientMessage& msg) { msg.u8(choice, "choice"); });
}

// --- containers and their items ----------------------------------------------------

void gameprotocol::sendCloseContainer(ProtocolGame& protocol, int64_t containerId)
{
    sendU8Message(protocol, "sendCloseContainer", clientopcodes::kCloseContainer, containerId, "container id");
}

void gameprotocol::sendUpContainer(ProtocolGame& protocol, int64_t containerId)
{
    sendU8Message(protocol, "sendUpContainer", clientopcodes::kUpContainer, containerId, "container id");
}

void gameprotocol::sendRefreshContainer(ProtocolGame& protocol, int64_t containerId)
{
    sendU8Message(protocol, "sendRefreshContainer", clientopcodes::kRefreshContainer, containerId, "container id");
}

void gameprotocol::sendSeekInContainer(ProtocolGame& protocol, int64_t containerId, int64_t index)
{
    // Only paged containers have a first index to move, the one parseOpenContainer reads under the
    // same feature. Without it the request is dropped silently.
    if (!g_game.getFeature(Crv::kFeatureContainerPagination))
        return;
    sendClientMessage(protocol, "sendSeekInContainer", clientopcodes::kSeekInContainer, [&](ClientMessage& msg) {
        msg.u8(containerId, "container id").u16(index, "index");
        // The extra byte depends on the same feature that makes parseOpenContainer read past a
        // category list; it is always zero here.
        if (g_game.getFeature(Crv::kFeatureContainerCategories))
            msg.zeros(1);
    });
}

void gameprotocol::sendBrowseField(ProtocolGame& protocol, const Position& position)
{
    if (!g_game.getFeature(Crv::kFeatureBrowseField))
        return;
    sendClientMessage(protocol, "sendBrowseField", clientopcodes::kBrowseField,
                      [&](ClientMessage& msg) { msg.position(position, "position"); });
}

void gameprotocol::openContainerQuickLoot(ProtocolGame& protocol, int64_t action, int64_t category,
                                          const Position& position, int64_t itemId, int64_t stackPos, bool flag)
{
    sendClientMessage(protocol, "openContainerQuickLoot", clientopcodes::kOpenContainerQuickLoot,
                      [&](ClientMessage& msg) {
                          // The action decides what follows, and the order of the tests matters.
                          // Action 0 or 4 adds a category and the item's place, 3 adds the flag, 5
                          // adds a category alone, and 7 would end after the action byte.
                          // Arguments that an action does not use are ignored.
                          msg.u8(action, "action");
                          if (action == kQuickLootAssignItem || action == kQuickLootAssignItemAgain)
                              msg.u8(category, "category").thing(position, itemId, stackPos);
                          else if (action == kQuickLootSetFlag)
                              msg.boolean(flag);
                          else if (action <= kQuickLootLastCategoryAction)
                              msg.u8(category, "category");
                      });
}

void gameprotocol::requestQuickLootBlackWhiteList(ProtocolGame& protocol, int64_t filter, int64_t count,
                                                  const std::vector<int64_t>& items)
{
    sendClientMessage(protocol, "requestQuickLootBlackWhiteList", clientopcodes::kQuickLootBlackWhiteList,
                      [&](ClientMessage& msg) {
                          // The count is the caller's own number, not taken from the list, while
                          // the loop writes every item. The caller must pass the length of
                          // `items`, or the reader will lose its place.
                          msg.u8(filter, "filter").u16(count, "count");
                          for (const int64_t item : items)
                              msg.u16(item, "item id");
                      });
}

void gameprotocol::sendQuickLoot(ProtocolGame& protocol, int64_t variant, const Position& position, int64_t itemId,
                                 int64_t stackPos)
{
    // The variant byte appears from version 1332 on; older clients start the message with the
    // position.
    const bool withVariant = g_game.getClientVersion() > kQuickLootVariantAfterVersion;
    sendClientMessage(protocol, "sendQuickLoot", clientopcodes::kQuickLoot, [&](ClientMessage& msg) {
        if (withVariant)
            msg.u8(variant, "variant");
        msg.position(position, "position");
        if (variant != kQuickLootAllVariant)
            msg.u16(itemId, "item id").u8(stackPos, "stack position");
    });
}

void gameprotocol::sendStashStow(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t count,
                                 int64_t stackPos, int64_t action)
{
    // Stowing and withdrawing share one opcode and are told apart by the action byte. Action 3
    // belongs to sendStashWithdraw, whose fields differ from those written here.
    sendClientMessage(protocol, "sendStashStow", clientopcodes::kStash, [&](ClientMessage& msg) {
        msg.u8(action, "action").thing(position, itemId, stackPos);
        // For any action but 0 the message ends after the item's place, and the `count` argument
        // is ignored.
        if (action == kStashStowCount)
            msg.u32(count, "count");
    });
}

void gameprotocol::sendStashWithdraw(ProtocolGame& protocol, int64_t itemId, int64_t count, int64_t extra)
{
    sendClientMessage(protocol, "sendStashWithdraw", clientopcodes::kStash, [&](ClientMessage& msg) {
        // A withdrawal names the item by id alone, with no position or stack position, so its
        // layout has nothing in common with a stow beyond the action byte.
        msg.u8(kStashWithdrawAction, "action").u16(itemId, "item id").u32(count, "count").u8(extra, "extra");
    });
}

// --- quests and the locating spell -------------------------------------------------

void gameprotocol::sendRequestQuestLog(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendRequestQuestLog", clientopcodes::kRequestQuestLog);
}

void gameprotocol::sendRequestQuestLine(ProtocolGame& protocol, int64_t questId)
{
    sendU16Message(protocol, "sendRequestQuestLine", clientopcodes::kRequestQuestLine, questId, "quest id");
}

// The tracker takes at most a count byte's worth of quests: a longer list
// sends its first 255.
void gameprotocol::sendRequestTrackerQuestLog(ProtocolGame& protocol, const std::vector<int64_t>& questIds, bool first,
                                              bool second, int64_t third)
{
    sendClientMessage(protocol, "sendRequestTrackerQuestLog", clientopcodes::kRequestTrackerQuestLog,
                      [&](ClientMessage& msg) {
                          // The same clamped count is written and used as the loop's limit, so the
                          // two always agree. With 300 quests the count says 255 and the last 45
                          // are left out.
                          const size_t count = std::min(questIds.size(), ClientMessage::kMaxCount8);
                          msg.count8(count, "quest ids");
                          for (size_t i = 0; i < count; ++i)
                              msg.u16(questIds[i], "quest id");
                          // Written from version 1410 on; for older clients the three arguments
                          // have no effect.
                          if (g_game.getClientVersion() > kTrackerOptionsVersion)
                              msg.boolean(first).boolean(second).u8(third, "third value");
                      });
}

void gameprotocol::sendSondralRestrictions(ProtocolGame& protocol, bool f1, bool f2, bool f3, bool f4, bool f5, bool f6,
                                           const std::vector<std::string>& l1, const std::vector<std::string>& l2,
                                           const std::vector<std::string>& l3, const std::vector<std::string>& l4)
{
    if (!g_game.canSondralOptions())
        return;
    sendClientMessage(protocol, "sendSondralRestrictions", clientopcodes::kSondralRestrictions,
                      [&](ClientMessage& msg) {
                          // The six flags and four lists carry no labels on the wire, so their
                          // order is their only meaning. All of them are written each time, even
                          // when false or empty.
                          msg.boolean(f1).boolean(f2).boolean(f3).boolean(f4).boolean(f5).boolean(f6);
                          writeNames(msg, l1, "first list");
                          writeNames(msg, l2, "second list");
                          writeNames(msg, l3, "third list");
                          writeNames(msg, l4, "fourth list");
                      });
}

// --- skill wheel -------------------------------------------------------------------

void gameprotocol::sendOpenWheel(ProtocolGame& protocol, int64_t id)
{
    sendU32Message(protocol, "sendOpenWheel", clientopcodes::kOpenWheel, id, "id");
}

void gameprotocol::sendApplyWheelPoints(ProtocolGame& protocol, const std::vector<int64_t>& points, int64_t greenGem,
                                        int64_t redGem, int64_t aquaGem, int64_t purpleGem)
{
    sendClientMessage(protocol, "sendApplyWheelPoints", clientopcodes::kApplyWheelPoints, [&](ClientMessage& msg) {
        // The message always holds 36 points, whatever the caller passes: a list of 10 is followed
        // by 26 zeros, and anything past the 36th is ignored. The gems can therefore be found at a
        // fixed offset.
        for (size_t slot = 0; slot < kWheelSlots; ++slot)
            msg.u16(slot < points.size() ? points[slot] : 0, "point");
        // The order of this array is the order on the wire: green, red, aqua, purple. The names
        // beside the ids are only passed along as field names.
        const std::tuple<int64_t, const char*> gems[] = {
            {greenGem, "green gem"}, {redGem, "red gem"}, {aquaGem, "aqua gem"}, {purpleGem, "purple gem"}};
        for (const auto& [gem, field] : gems) {
            // Each gem is led by a flag, and its id follows only when the flag is true. An empty
            // slot is thus shorter than a filled one, but still keeps its turn in the order.
            if (gem == kEmptyGemSlot)
                msg.boolean(false);
            else
                msg.boolean(true).u16(gem, field);
        }
        msg.zeros(1);
    });
}

void gameprotocol::sendWheelGemAction(ProtocolGame& protocol, int64_t action, int64_t param, int64_t position)
{
    sendClientMessage(protocol, "sendWheelGemAction", clientopcodes::kWheelGemAction, [&](ClientMessage& msg) {
        msg.u8(action, "action");
        // The return leaves only the function that writes the fields, not sendWheelGemAction
        // itself. Action 2 with param 300 needs the u16, as 300 would not fit in a byte.
        if (gemActionHasWideParam(action)) {
            msg.u16(param, "param");
            return;
        }
        msg.u8(param, "param");
        // For action 4 the position follows a one-byte param, giving three single bytes in all.
        // Other actions ignore the argument.
        if (action == kGemActionWithPosition)
            msg.u8(position, "position");
    });
}

// --- weapon proficiency and party analyser -----------------------------------------

void gameprotocol::sendWeaponProficiencyAction(ProtocolGame& protocol, int64_t action, int64_t value)
{
    sendClientMessage(protocol, "sendWeaponProficiencyAction", clientopcodes::kWeaponProficiency,
                      [&](ClientMessage& msg) {
                          msg.u8(action, "action");
                          // Without a value the message is the action byte alone, and the `value`
                          // argument is dropped.
                          if (proficiencyActionHasValue(action))
                              msg.u16(value, "value");
                      });
}

void gameprotocol::sendWeaponProficiencyApply(ProtocolGame& protocol, int64_t itemId, const std::vector<int64_t>& first,
                                              const std::vector<int64_t>& second)
{
    // The shorter list sets the number of pairs, which keeps both indexes in range: lists of 3 and
    // 2 give 2 pairs, and the third entry is left out.
    const size_t pairs = std::min(first.size(), second.size());
    sendClientMessage(protocol, "sendWeaponProficiencyApply", clientopcodes::kWeaponProficiency,
                      [&](ClientMessage& msg) {
                          msg.u8(kProficiencyApply, "action").u16(itemId, "item id").count8(pairs, "pairs");
                          // The lists are interleaved, one entry from each in turn, rather than
                          // written one after the other.
                          for (size_t pair = 0; pair < pairs; ++pair)
                              msg.u8(first[pair], "first").u8(second[pair], "second");
                      });
}

void gameprotocol::sendPartyAnalyzerAction(ProtocolGame& protocol, int64_t action,
                                           const std::vector<std::tuple<int64_t, uint64_t>>& entries)
{
    sendClientMessage(protocol, "sendPartyAnalyzerAction", clientopcodes::kPartyAnalyzerAction,
                      [&](ClientMessage& msg) {
                          msg.u8(action, "action");
                          // For the other actions the message ends here and the entries passed in
                          // are ignored.
                          if (action != kPartyAnalyzerEntries)
                              return;
                          msg.count16(entries.size(), "entries");
                          // Each entry takes ten bytes, a u16 id and a u64 value. The value is
                          // already an unsigned 64-bit number, so it is written at its full width.
                          for (const auto& [id, value] : entries)
                              msg.u16(id, "entry id").u64(value);
                      });
}
