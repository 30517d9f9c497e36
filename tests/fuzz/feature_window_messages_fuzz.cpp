// The daily reward, forge, blessing and premium messages of the game
// protocol. The first byte picks a client version, the second switches the
// forge's features 93 and 119, the third picks the message; the rest is its
// body. Each input is decoded a second time from its bytes alone, into the
// values its event must carry: a message either fails cut short, raising
// nothing and changing nothing, or reads exactly the bytes of that decoding
// and raises exactly its event, each value as the bytes hold it (tables
// compared key by key, in sorted key order). The blessings message changes
// the player's blessings to what it carries and tells the player only when
// they differ from what it held. A message cut short stops at the first
// field past its end, a dropped run checked whole before it is skipped.
//
// The same message is then read through the dispatcher: cut short, it
// leaves a single "packet.log" entry naming its opcode and where its reading
// stopped, and raises nothing; read whole, the bytes it reads with a
// collection state message behind them raise its event and then the
// other's, read to the end.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "fuzz_check.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

using fuzz::values::boolean;
using fuzz::values::Event;
using fuzz::values::event;
using fuzz::values::Events;
using fuzz::values::list;
using fuzz::values::num;
using fuzz::values::record;
using fuzz::values::recordGameEvents;
using fuzz::values::text;
using fuzz::values::Value;

// The values sit on both sides of the limits tested below: 1096, 1199, 1280 and 1315. A new
// version test in the decoding needs its own pair here, or one of its branches may never run.
constexpr uint16_t kVersions[] = {1096, 1097, 1199, 1200, 1280, 1281, 1315, 1316, 1412};
// The order is part of the input format: bit i of the second byte switches entry i. A byte of 2
// turns convergence on and leaves the grades off.
constexpr Crv::GameFeature kFeatures[] = {Crv::kFeatureForgeGrades, Crv::kFeatureForgeConvergence};
// The third byte selects by remainder, so 14 picks entry 2, 0x88. An opcode added here needs a
// case in decodeIndependently, since the default case expects no event and no bytes read.
constexpr uint8_t kOpcodes[] = {0x86, 0x87, 0x88, 0x89, 0x8A, 0x9B, 0x9C, 0x9E, 0xDE, 0xE2, 0xE4, 0xE5};
// An input of exactly this length is still run, with an empty body.
constexpr size_t kHeaderBytes = 3;
// The blessings the player holds before each input.
constexpr uint16_t kHeldBlessings = 0x1234;
// Nonzero on purpose of the comparison: versions that carry no status byte decode it as 0, which
// then differs from the held status and calls for an event.
constexpr uint8_t kHeldStatus = 7;
// The message read behind each input through the dispatcher.
constexpr uint8_t kSentinelOpcode = 0xDE;
// The event behind a whole message must carry this as the number 165.
constexpr uint8_t kSentinelState = 0xA5;

// Shared by the script recorder, which appends to it, and the checks, which compare it. It has to
// be emptied before a reading, or events of the previous one would be compared too.
Events s_events;

using Reader = fuzz::FieldReader;

// What a message must do.
struct Expected
{
    // In the order they must be raised. When the decoding is cut short this still holds an event
    // built from incomplete fields, so it may be compared only after cutShort is found false.
    std::vector<Event> events;
    // Decides which half of the checks applies: the parser must fail exactly when this is set.
    bool cutShort = false;
    // Body bytes consumed, without the opcode. For a message cut short it is the position where
    // reading stopped.
    size_t size = 0;
    // The blessings message: the values it carries.
    std::optional<std::pair<uint16_t, uint8_t>> blessings;
};

// Decodes one day's reward. The record has the same four keys for any mode: what the mode does not
// carry stays 0 or empty, and a mode other than 1 or 2 ends after its own byte.
Value rewardDay(Reader& r)
{
    const double mode = r.u8();
    double toSelect = 0;
    std::vector<Value> items;
    std::vector<Value> bundle;
    if (mode == 1) {
        toSelect = r.u8();
        const double count = r.u8();
        // The short test ends the loop early, so a count of 255 in front of a truncated body does
        // not pile up 255 meaningless entries. The other counted loops rely on the same test.
        for (int i = 0; i < count && !r.isShort(); ++i) {
            const double id = r.u16();
            std::string name = r.str();
            const double weight = r.u32();
            items.push_back(record({{"itemId", num(id)}, {"name", text(name)}, {"weight", num(weight)}}));
        }
    } else if (mode == 2) {
        const double count = r.u8();
        for (int i = 0; i < count && !r.isShort(); ++i) {
            // The type decides which fields follow. An unknown type reads nothing more, yet still
            // adds an entry with zeros and an empty name.
            const double type = r.u8();
            double id = 0, amount = 0;
            std::string name;
            if (type == 1) {
                id = r.u16();
                name = r.str();
                amount = r.u8();
            } else if (type == 2) {
                amount = r.u8();
                // This name is not in the bytes: the parser supplies it, so the text here must
                // match the parser's letter for letter. The same holds for the name of type 3.
                name = "Hunt Wildcards";
            } else if (type == 3) {
                id = r.u16();
                name = "XP Boost";
            }
            bundle.push_back(
                record({{"bundleType", num(type)}, {"itemId", num(id)}, {"name", text(name)}, {"count", num(amount)}}));
        }
    }
    return record({{"redeemMode", num(mode)},
                   {"itemsToSelect", num(toSelect)},
                   {"selectableItems", list(items)},
                   {"bundleItems", list(bundle)}});
}

// A count byte, then nine bytes an entry: a tier byte and a 64-bit price. Two entries take 1 + 2 *
// 9 = 19 bytes.
std::vector<Value> tierPrices(Reader& r)
{
    std::vector<Value> prices;
    const double count = r.u8();
    for (int i = 0; i < count && !r.isShort(); ++i) {
        const double tier = r.u8();
        prices.push_back(record({{"tier", num(tier)}, {"price", num(r.u64())}}));
    }
    return prices;
}

// Takes five bytes with a tier and four without. An item without one still has the "tier" key, set
// to 0, because the tables are compared key by key.
Value forgeItem(Reader& r, bool withTier)
{
    const double id = r.u16();
    const double tier = withTier ? r.u8() : 0;
    return record({{"id", num(id)}, {"tier", num(tier)}, {"count", num(r.u16())}});
}

// The outer count is one byte, while the donor and receiver counts are two bytes each. Donors
// carry a tier and receivers do not, so swapping the two flags would shift all later fields.
std::vector<Value> transfers(Reader& r)
{
    std::vector<Value> all;
    const double count = r.u8();
    for (int i = 0; i < count && !r.isShort(); ++i) {
        std::vector<Value> donors, receivers;
        const double donorCount = r.u16();
        for (int d = 0; d < donorCount && !r.isShort(); ++d)
            donors.push_back(forgeItem(r, true));
        const double receiverCount = r.u16();
        for (int d = 0; d < receiverCount && !r.isShort(); ++d)
            receivers.push_back(forgeItem(r, false));
        all.push_back(record({{"donors", list(donors)}, {"receivers", list(receivers)}}));
    }
    return all;
}

// Reading order follows the message, but the keys may be filled in any order because the map sorts
// them. Defaults are written first and then replaced by what the message carries.
Value forgeConfig(Reader& r)
{
    std::map<std::string, Value> config;
    std::vector<Value> classes;
    const double classCount = r.u8();
    for (int i = 0; i < classCount && !r.isShort(); ++i) {
        const double classId = r.u8();
        classes.push_back(record({{"classId", num(classId)}, {"tiers", list(tierPrices(r))}}));
    }
    config["classPrices"] = list(classes);
    // Layout depends on the session's features and version, so both must be set before the
    // decoding runs.
    const bool convergence = g_game.getFeature(Crv::kFeatureForgeConvergence);
    // From 1316 on, the two dust limits take two bytes each instead of one.
    const bool wide = g_game.getClientVersion() > 1315;
    const char* numbers[] = {"dustPercent",      "dustToSliver",         "sliverToCore",        "dustPercentUpgrade",
                             "maxDustLevel",     "maxDustCap",           "normalDustFusion",    "normalDustTransfer",
                             "fusionChanceBase", "fusionChanceImproved", "fusionReduceTierLoss"};
    // Without the grades feature the numbers are dropped from the message, but the event's table
    // still has these keys, at 0.
    for (const char* key : numbers)
        config[key] = num(0);
    config["fusionGrades"] = list();
    config["convergenceFusionPrices"] = list();
    config["convergenceTransferPrices"] = list();
    // Unlike the defaults above, these two keys exist only with convergence on; without it they
    // must be absent, not 0.
    if (convergence) {
        config["convergenceDustFusion"] = num(0);
        config["convergenceDustTransfer"] = num(0);
    }
    config["hasConvergence"] = boolean(convergence);
    if (g_game.getFeature(Crv::kFeatureForgeGrades)) {
        std::vector<Value> grades;
        const double gradeCount = r.u8();
        for (int i = 0; i < gradeCount && !r.isShort(); ++i) {
            const double tier = r.u8();
            grades.push_back(record({{"tier", num(tier)}, {"radiantCores", num(r.u8())}}));
        }
        config["fusionGrades"] = list(grades);
        if (convergence) {
            config["convergenceFusionPrices"] = list(tierPrices(r));
            config["convergenceTransferPrices"] = list(tierPrices(r));
        }
        // The order of the names is the order of the bytes, so this list cannot be sorted or
        // regrouped.
        for (const char* key : {"dustPercent", "dustToSliver", "sliverToCore", "dustPercentUpgrade"})
            config[key] = num(r.u8());
        config["maxDustLevel"] = num(wide ? r.u16() : r.u8());
        config["maxDustCap"] = num(wide ? r.u16() : r.u8());
        // The convergence bytes are interleaved with the normal ones: fusion, convergence fusion,
        // transfer, convergence transfer. Reading the two normal values together would swap values
        // when convergence is on.
        config["normalDustFusion"] = num(r.u8());
        if (convergence)
            config["convergenceDustFusion"] = num(r.u8());
        config["normalDustTransfer"] = num(r.u8());
        if (convergence)
            config["convergenceDustTransfer"] = num(r.u8());
        for (const char* key : {"fusionChanceBase", "fusionChanceImproved", "fusionReduceTierLoss"})
            config[key] = num(r.u8());
    } else {
        // The dropped run is as long as the numbers read in the other branch: 4 + 2 + 2 + 1 + 1 +
        // 3 = 13 when wide, 11 when the limits take one byte, and 2 more with convergence. The
        // grades and convergence price lists are not part of it.
        r.skip(size_t((wide ? 13 : 11) + (convergence ? 2 : 0)));
    }
    return record(std::move(config));
}

// Nine fixed bytes come first, then a tail that depends on the action and bonus. Action 1 makes 10
// bytes in all; otherwise bonus 2 makes 11, bonuses 4 to 8 make 13, and the others 10.
Value forgeResult(Reader& r)
{
    const double action = r.u8();
    // Only the value 1 counts as true here, so a byte of 2 gives false, unlike the flags tested
    // against 0 in the reward messages.
    const bool convergence = r.u8() == 1;
    const bool success = r.u8() == 1;
    double leftId = r.u16();
    double leftTier = r.u8();
    const double rightId = r.u16();
    const double rightTier = r.u8();
    double bonus = 0, cores = 0;
    if (action == 1) {
        // Read and dropped to keep the position right; the event's bonus stays 0 for this action.
        r.u8();
    } else {
        bonus = r.u8();
        if (bonus == 2) {
            cores = r.u8();
        } else if (bonus >= 4 && bonus <= 8) {
            // These replace the left item read earlier, so the event shows the later id and tier
            // and the first pair is lost.
            leftId = r.u16();
            leftTier = r.u8();
        }
    }
    return record({{"actionType", num(action)},
                   {"convergence", boolean(convergence)},
                   {"success", boolean(success)},
                   {"leftItemId", num(leftId)},
                   {"leftTier", num(leftTier)},
                   {"rightItemId", num(rightId)},
                   {"rightTier", num(rightTier)},
                   {"bonus", num(bonus)},
                   {"coreCount", num(cores)}});
}

// Builds the expected outcome from the body and the session's version and features, without
// touching the message object or the player. Callers must look at cutShort before using the events
// or blessings.
Expected decodeIndependently(uint8_t opcode, std::string_view body)
{
    Reader r(body);
    Expected expected;
    switch (opcode) {
        case 0x86:
            expected.events.push_back(event("forgeData", {forgeConfig(r)}));
            break;
        case 0x87: {
            std::vector<Value> fusion, groups;
            const double fusionCount = r.u16();
            for (int i = 0; i < fusionCount && !r.isShort(); ++i) {
                // A byte in front of a fusion item that reaches no key of the event, making the
                // entry six bytes. The items of the convergence groups below have no such byte.
                r.u8();
                fusion.push_back(forgeItem(r, true));
            }
            const double groupCount = r.u16();
            for (int i = 0; i < groupCount && !r.isShort(); ++i) {
                std::vector<Value> group;
                const double size = r.u8();
                for (int k = 0; k < size && !r.isShort(); ++k)
                    group.push_back(forgeItem(r, true));
                groups.push_back(list(group));
            }
            // Both lists have the same layout, so only their order tells them apart: the plain
            // transfers come first.
            std::vector<Value> plain = transfers(r);
            std::vector<Value> converging = transfers(r);
            const double dust = r.u16();
            expected.events.push_back(event("onOpenForge", {record({{"fusionItems", list(fusion)},
                                                                    {"convergenceFusion", list(groups)},
                                                                    {"transfers", list(plain)},
                                                                    {"convergenceTransfers", list(converging)},
                                                                    {"dustLevel", num(dust)}})}));
            break;
        }
        case 0x88: {
            const double page = r.u16();
            const double last = r.u16();
            const double count = r.u8();
            std::vector<Value> entries;
            for (int i = 0; i < count && !r.isShort(); ++i) {
                const double at = r.u32();
                const double action = r.u8();
                std::string description = r.str();
                entries.push_back(record({{"createdAt", num(at)},
                                          {"actionType", num(action)},
                                          {"description", text(description)},
                                          {"bonus", num(r.u8())}}));
            }
            // The count goes out as an argument of its own besides the list.
            expected.events.push_back(event("onBrowseForgeHistory", {num(page), num(last), num(count), list(entries)}));
            break;
        }
        // No body is read, so the expected size is 0 even when bytes follow.
        case 0x89:
            expected.events.push_back(event("onCloseForgeCloseWindows", {}));
            break;
        case 0x8A:
            expected.events.push_back(event("forgeResultData", {forgeResult(r)}));
            break;
        case 0x9B: {
            std::map<std::string, Value> dialog;
            const double total = r.u8();
            dialog["totalBless"] = num(total);
            std::vector<Value> blesses;
            for (int i = 0; i < total && !r.isShort(); ++i) {
                const double bit = r.u16();
                const double count = r.u8();
                blesses.push_back(
                    record({{"blessBitwise", num(bit)}, {"playerBlessCount", num(count)}, {"store", num(r.u8())}}));
            }
            dialog["blesses"] = list(blesses);
            // Nine single bytes, named in the order they arrive.
            for (const char* key : {"premium", "promotion", "pvpMinXpLoss", "pvpMaxXpLoss", "pveExpLoss",
                                    "equipPvpLoss", "equipPveLoss", "skull", "aol"})
                dialog[key] = num(r.u8());
            std::vector<Value> logs;
            const double logCount = r.u8();
            for (int i = 0; i < logCount && !r.isShort(); ++i) {
                const double at = r.u32();
                const double colour = r.u8();
                logs.push_back(
                    record({{"timestamp", num(at)}, {"colorMessage", num(colour)}, {"historyMessage", text(r.str())}}));
            }
            dialog["logs"] = list(logs);
            expected.events.push_back(event("onUpdateBlessDialog", {record(std::move(dialog))}));
            break;
        }
        case 0x9C: {
            const auto blessings = uint16_t(r.u16());
            // At 1199 and below no byte is read for the status and it counts as 0.
            const auto status = g_game.getClientVersion() > 1199 ? uint8_t(r.u8()) : uint8_t(0);
            expected.blessings = {blessings, status};
            // Mirrors the player's own comparison. At 1200, 0x1234 with status 7 expects no event;
            // the same blessings at 1199 decode with status 0 and do expect one. The event carries
            // the new blessings, the old ones and the new status.
            if (blessings != kHeldBlessings || status != kHeldStatus)
                expected.events.push_back(
                    event("onBlessingsChange", {num(blessings), num(kHeldBlessings), num(status)}));
            break;
        }
        case 0x9E:
            // A count, that many dropped bytes, and one more byte at 1096. A count of 3 takes 5
            // bytes there and 4 from 1097 on. No event is expected.
            r.skip(size_t(r.u8()));
            if (g_game.getClientVersion() <= 1096)
                r.u8();
            break;
        case 0xDE:
            expected.events.push_back(event("onDailyRewardCollectionState", {num(r.u8())}));
            break;
        case 0xE2: {
            const double first = r.u8();
            const double second = r.u32();
            const double third = r.u8();
            const double flag = r.u8();
            std::string shown;
            // Named after their places in the event, not in the message. What a branch does not
            // read stays 0 in the event.
            double sixth = 0, seventh = 0, ninth = 0;
            if (flag != 0) {
                shown = r.str();
                if (r.u8() != 0)
                    sixth = r.u16();
            } else {
                // This branch reads the ninth, seventh and sixth arguments in that order, so the
                // lines cannot be sorted by name. With the flag at 0 the whole message takes 16
                // bytes.
                ninth = r.u8();
                seventh = r.u32();
                sixth = r.u16();
            }
            const double eighth = r.u16();
            expected.events.push_back(
                event("onOpenRewardWall", {num(first), num(second), num(third), num(flag), text(shown), num(sixth),
                                           num(seventh), num(eighth), num(ninth)}));
            break;
        }
        case 0xE4: {
            const double days = r.u8();
            std::vector<Value> free, premium, bonuses;
            for (int i = 0; i < days && !r.isShort(); ++i) {
                // A day's free and premium rewards alternate; the message does not hold one full
                // list after the other.
                free.push_back(rewardDay(r));
                premium.push_back(rewardDay(r));
            }
            const double bonusCount = r.u8();
            for (int i = 0; i < bonusCount && !r.isShort(); ++i) {
                std::string name = r.str();
                bonuses.push_back(record({{"name", text(name)}, {"id", num(r.u8())}}));
            }
            const double dragons = r.u8();
            expected.events.push_back(event("onDailyReward", {record({{"days", num(days)},
                                                                      {"freeRewards", list(free)},
                                                                      {"premiumRewards", list(premium)},
                                                                      {"bonuses", list(bonuses)},
                                                                      {"maxUnlockableDragons", num(dragons)}})}));
            break;
        }
        case 0xE5: {
            const double count = r.u8();
            std::vector<Value> entries;
            for (int i = 0; i < count && !r.isShort(); ++i) {
                const double at = r.u32();
                const bool flag = r.u8() != 0;
                std::string description = r.str();
                // A history entry is a list, so its values are matched by position, where other
                // messages use named keys.
                entries.push_back(list({num(at), boolean(flag), text(description), num(r.u16())}));
            }
            expected.events.push_back(event("onRewardHistory", {list(entries)}));
            break;
        }
        default:
            break;
    }
    // Taken after the switch, so a field missing anywhere in the message counts, including inside
    // the nested helpers.
    expected.cutShort = r.isShort();
    expected.size = r.read();
    return expected;
}

// The script state lives on between inputs, so the recorders are installed a single time per
// process. The protocol scripts start first, and the player recorder is added last.
void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    recordGameEvents(s_events);
    // The wrapper drops the first argument, the player itself, so the recorded event holds just
    // the three numbers that the decoding expects.
    g_lua.runBuffer(R"lua(
function recordPlayer(player)
    local record = eventRecorder('onBlessingsChange')
    player.onBlessingsChange = function(_, ...) record(...) end
end
)lua",
                    "fuzz setup");
}

// Reads the current session's version, so it gives the right answer only after the session is
// restarted with the chosen one.
bool gatedAway(uint8_t opcode)
{
    return (opcode == 0x86 || opcode == 0x87 || opcode == 0x8A) && g_game.getClientVersion() <= 1280;
}

} // namespace

// Runs the same body twice, directly and through the dispatcher, against a single expected result.
// Inputs that select nothing to test return 0 early; a broken rule is reported by fuzz::check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSession(kVersions[data[0] % std::size(kVersions)]);
    // Set after the restart so that the input's choice is what the parser and the decoding both
    // see.
    for (size_t i = 0; i < std::size(kFeatures); ++i)
        g_game.setFeature(kFeatures[i], (data[1] >> i) & 1);
    const uint8_t opcode = kOpcodes[data[2] % std::size(kOpcodes)];
    // At 1280 and below these opcodes are other messages.
    if (gatedAway(opcode))
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto player = std::make_shared<LocalPlayer>();
    // Done before the recorder is attached, so giving the player its starting blessings is not
    // noted as an event.
    player->setBlessings(kHeldBlessings, kHeldStatus);
    g_lua.pushObject(player);
    g_lua.setGlobal("fuzzPlayer");
    g_lua.runBuffer("recordPlayer(fuzzPlayer)", "fuzz input");
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    // Last step before the reading that could leave events behind, so what is compared afterwards
    // comes from the message alone.
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    // Works on the raw body, so it does not move the read position of the message.
    const Expected expected = decodeIndependently(opcode, body);

    const std::optional<std::string> error = fuzz::readWithRow(opcode, *protocol, msg, body.size());
    if (error) {
        fuzz::check(expected.cutShort, "a message failed that its bytes hold whole");
        fuzz::check(s_events.empty(), "a failed message reached the scripts");
        fuzz::check(player->getBlessings() == kHeldBlessings && player->getBlessingsStatus() == kHeldStatus,
                    "a failed message changed the blessings");
    } else {
        fuzz::check(!expected.cutShort, "a message cut short was read");
        // The direct reading gets the body without its opcode, so the two sizes compare as they
        // are.
        fuzz::check(size_t(msg->getReadSize()) == expected.size, "a message read other than the bytes of its fields");
        fuzz::check(s_events == expected.events, "a message raised other than the event its bytes hold");
        if (expected.blessings) {
            fuzz::check(player->getBlessings() == expected.blessings->first &&
                            player->getBlessingsStatus() == expected.blessings->second,
                        "the blessings are not the ones the message carries");
        }
    }
    if (error)
        fuzz::check(size_t(msg->getReadSize()) == expected.size, "a message cut short stopped other than at its end");

    // Through the dispatcher: a message cut short as it stands, one read
    // whole as the bytes it reads with the sentinel behind them.
    std::string bytes(expected.cutShort ? body : body.substr(0, expected.size));
    // The sentinel must not follow a message cut short: its two bytes could fill the missing
    // fields and turn the failure into a successful read.
    if (!expected.cutShort) {
        bytes += char(kSentinelOpcode);
        bytes += char(kSentinelState);
    }
    // The direct reading may have changed the blessings. Without this reset the dispatched message
    // could find them already equal and raise nothing, while the expected event was worked out
    // from the held values.
    player->setBlessings(kHeldBlessings, kHeldStatus);
    const fuzz::DispatchedOpcode both =
        fuzz::readOpcodeThroughDispatcher(*protocol, opcode, bytes, expected.cutShort, s_events);
    if (expected.cutShort) {
        // The opcode byte counts here, hence the 1: a body that stops after 4 bytes must leave the
        // position at 5.
        fuzz::check(size_t(both.message->getReadSize()) == 1 + expected.size,
                    "a dispatched message cut short stopped other than at its end");
    } else {
        // A copy of the expected events with the sentinel's behind them, so the comparison also
        // fixes the order in which the two messages were handled.
        Events events = expected.events;
        events.push_back(event("onDailyRewardCollectionState", {num(kSentinelState)}));
        fuzz::check(both.message->eof(), "the message behind one read whole was left unread");
        fuzz::check(s_events == events, "the messages raised other than their events, in their order");
    }
    // The global would otherwise keep this input's player alive until a later input replaced it.
    g_lua.runBuffer("fuzzPlayer = nil", "fuzz input");
    s_events.clear();
    return 0;
}
