// The task board message and the hunting-task slot message of the game
// protocol. The first byte picks a client version; the second's lowest bit
// picks the message (the task board or the slot message) and its next bit
// whether the protocol knows a local player; the next four bytes are the
// calendar date and the one after them the player's level; the rest is the
// message's body. Each input is decoded a second time from its bytes alone,
// into the events the scripts must get, each written out in full: a message
// either fails (cut short, or a task board page the client does not know,
// with its subtype in the error) and raises nothing, or reads exactly the
// bytes of that decoding and raises exactly its events.
//
// The same message is then read through the dispatcher: failed, it leaves a
// single "packet.log" entry naming where its reading stopped and raises
// nothing; read whole, it is read to its end with the same events.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "event_text_oracle.h"
#include "fuzz_check.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kVersions[] = {860, 1098, 1284, 1285, 1412};
constexpr uint8_t kTaskBoard = 0x5B;
constexpr uint8_t kHuntingSlot = 0xBB;
constexpr size_t kHeaderBytes = 7;

stdext::ManualTimeSource s_time;
// Every g_game event written out in full, as noteGameEvents writes it.
std::vector<std::string> s_events;

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts(s_time);
    fuzz::noteGameEvents(s_events);
}

// ---- the independent decoding ---------------------------------------------

using fuzz::CutShort;
using Fields = fuzz::StrictFields;

// A text as the scripts' side writes it: quoted.
std::string quotedText(const std::string& text)
{
    return fuzz::describedArguments(text);
}

// A table written as the scripts' side writes it; std::map keeps the keys in
// the same byte order as Lua's comparison of texts.
std::string table(const std::map<std::string, std::string>& entries)
{
    std::string out = "{";
    for (const auto& [key, value] : entries) {
        if (out.size() > 1)
            out += ",";
        out += key + "=" + value;
    }
    return out + "}";
}

std::string list(const std::vector<std::string>& items)
{
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ",";
        out += fmt::format("[{}]={}", i + 1, items[i]);
    }
    return out + "}";
}

std::string num(uint64_t value)
{
    return std::to_string(value);
}

// The difficulty byte counted from 1, where 3 and everything above it up to
// 254 are the highest, 4, and 255 wraps round to the lowest.
uint64_t step(uint8_t raw)
{
    if (raw == 255)
        return 1;
    return raw >= 3 ? 4 : raw + 1u;
}

// The values an upgrade shows by level, step by step from level 0: the first
// three upgrades climb 250 at level 1 then 50 a level to level 26, 25 a level
// after that up to 5000; the fourth 100 a level to level 20, then 50 a level
// up to 10000.
std::vector<uint64_t> curve(bool last)
{
    std::vector<uint64_t> values(257, 0);
    const uint64_t cap = last ? 10000 : 5000;
    for (size_t level = 1; level < values.size(); ++level) {
        uint64_t rise = 0;
        if (last)
            rise = level <= 20 ? 100 : 50;
        else
            rise = level == 1 ? 250 : level <= 26 ? 50 : 25;
        values[level] = std::min(values[level - 1] + rise, cap);
    }
    return values;
}

std::string bountyPage(Fields& in)
{
    std::vector<std::string> tasks(in.u8());
    for (auto& task : tasks) {
        std::map<std::string, std::string> t;
        t["taskIndex"] = num(in.u8());
        t["raceId"] = num(in.u16());
        t["totalKills"] = num(in.u16());
        t["rewardXp"] = num(in.u32());
        t["rewardPoints"] = num(in.u8());
        t["currentKills"] = num(in.u16());
        const uint8_t state = in.u8();
        t["isActive"] = (state == 1 || state == 2) ? "1" : "0";
        t["isCompleted"] = state == 3 ? "1" : "0";
        const uint8_t rarity = in.u8();
        t["rarity"] = num(rarity > 2 ? 2 : rarity);
        t["rewardReroll"] = "1";
        task = table(t);
    }
    std::map<std::string, std::string> main;
    main["rerollPoints"] = num(in.u8());
    main["claimDaily"] = in.u8() == 0 ? "1" : "0";
    main["difficulty"] = num(step(in.u8()));
    std::vector<std::string> upgrades;
    for (int position = 0; position < 4; ++position) {
        const bool last = position == 3;
        const std::vector<uint64_t> values = curve(last);
        const uint8_t level = in.u8();
        in.u8();
        const uint8_t active = in.u8();
        const uint16_t cost = in.u16();
        // The last level is the first at the cap.
        const bool top = values[level] == (last ? 10000u : 5000u);
        upgrades.push_back(table({{"isActiveUpgrade", num(active)},
                                  {"upgradeCost", num(cost)},
                                  {"currentValue", num(values[level])},
                                  {"nextValue", num(cost == 0 || top ? 0 : values[level + 1])}}));
    }
    std::vector<std::string> slots(in.u8());
    for (size_t i = 0; i < slots.size(); ++i) {
        const bool locked = in.u8() == 0;
        const uint16_t preferred = in.u16();
        const uint16_t unwanted = in.u16();
        slots[i] = table({{"slot", num(i + 1)},
                          {"locked", locked ? "1" : "0"},
                          {"preferred", num(preferred)},
                          {"unwanted", num(unwanted)},
                          {"price", "0"}});
    }
    // The fuzz program loads no static data, so there are no races.
    return "onBountyTaskData(" + table(main) + ", " + list(tasks) + ", " + list(upgrades) + ")\n" +
           "onBountyPreferredData(" + list(slots) + ", 0, {})";
}

std::string stateOf(uint64_t current, uint64_t total)
{
    return total > 0 && current >= total ? "1" : "0";
}

std::string weeklyPage(Fields& in, const LocalPlayer* player, uint32_t now)
{
    const uint16_t anyTotal = in.u16();
    const uint16_t anyCurrent = in.u16();
    std::vector<std::string> kills;
    if (anyTotal > 0 || anyCurrent > 0)
        kills.push_back(table({{"raceId", "0"},
                               {"current", num(anyCurrent)},
                               {"total", num(anyTotal)},
                               {"state", stateOf(anyCurrent, anyTotal)}}));
    const uint8_t killCount = in.u8();
    for (int i = 0; i < killCount; ++i) {
        const uint16_t race = in.u16();
        const uint16_t total = in.u16();
        const uint16_t current = in.u16();
        kills.push_back(table({{"raceId", num(race)},
                               {"current", num(current)},
                               {"total", num(total)},
                               {"state", stateOf(current, total)}}));
    }
    const uint8_t deliveryCount = in.u8();
    std::vector<std::string> deliveries;
    for (int i = 0; i < deliveryCount; ++i) {
        const uint8_t slot = in.u8();
        const uint16_t item = in.u16();
        in.u8();
        in.u8();
        const uint32_t total = in.u32();
        const uint32_t current = in.u32();
        const uint8_t claimed = in.u8();
        deliveries.push_back(table({{"slotIndex", num(slot)},
                                    {"itemId", num(item)},
                                    {"current", num(current)},
                                    {"total", num(total)},
                                    {"claimed", num(claimed)},
                                    {"state", claimed != 0 ? "1" : stateOf(current, total)}}));
    }
    const uint8_t difficulty = in.u8();
    std::map<std::string, std::string> weekly;
    weekly["maxExperience"] = num(in.u32());
    weekly["maxDeliveryExperience"] = num(in.u32());
    weekly["completedKillTasks"] = num(in.u8());
    weekly["completedDeliveryTasks"] = num(in.u8());
    const uint8_t finished = in.u8();
    weekly["weeklyProgressFinished"] = num(finished);
    weekly["unlockedDifficulty"] = num(step(in.u8()));
    const uint32_t end = in.u32();
    const bool extra = in.u8() != 0;
    weekly["pointsEarned"] = num(in.u32());
    weekly["vaelsignsEarned"] = num(in.u32());
    const bool started = !kills.empty() || !deliveries.empty() || finished != 0;
    weekly["difficulty"] = started ? num(step(difficulty)) : "0";
    weekly["currentPlayerLevel"] = num(player ? player->getLevel() : 0);
    uint64_t days = 0;
    if (end > now) {
        // Every day begun counts, up to 255.
        const uint64_t left = end - now;
        days = std::min<uint64_t>((left / 86400) + (left % 86400 != 0 ? 1 : 0), 255);
    }
    weekly["remainingDays"] = num(days);
    weekly["totalTaskSlots"] = extra ? "9" : "6";
    weekly["extraSlot"] = extra ? "1" : "0";
    return "onWeeklyTaskData(" + table(weekly) + ", " + list(kills) + ", " + list(deliveries) + ")";
}

std::string shopPage(Fields& in)
{
    const uint8_t count = in.u8();
    std::vector<std::string> offers;
    for (int i = 0; i < count; ++i) {
        const uint8_t type = in.u8();
        std::map<std::string, std::string> o{
            {"id", num(i)},
            {"offerType", num(type)},
            {"title", ""},
            {"description", ""},
            {"price", "0"},
            {"bought", "0"},
            {"lookType", "0"},
            {"lookAddons", "0"},
            {"itemId", "0"},
            {"maxPurchases", "0"},
            {"currentPurchases", "0"},
            {"nextCost", "0"},
        };
        if (type == 4) {
            const uint16_t purchases = in.u16();
            const uint32_t cost = in.u32();
            const uint8_t state = in.u8();
            o["currentPurchases"] = num(purchases > 0 ? purchases - 1 : 0);
            o["nextCost"] = num(cost);
            o["price"] = num(cost);
            o["bought"] = state == 4 || cost == 0 ? "1" : "0";
        } else {
            o["title"] = in.text();
            o["description"] = in.text();
            const uint32_t value = in.u32();
            if (type == 2)
                o["lookAddons"] = num(in.u8());
            if (type == 3)
                in.u32();
            o[type == 1 || type == 2 ? "lookType" : "itemId"] = num(value);
            o["price"] = num(in.u32());
            o["bought"] = in.u8() == 4 ? "1" : "0";
        }
        // Every value reaches the scripts as a text.
        for (auto& [key, value] : o)
            value = quotedText(value);
        offers.push_back(table(o));
    }
    return "onTaskHuntingShopData(" + list(offers) + ")";
}

// The fields of each slot state; a state of 2 or 3 also carries its pairs.
void slotMessage(Fields& in, uint16_t version)
{
    in.u8();
    const uint8_t state = in.u8();
    if (state == 0) {
        in.u8();
    } else if (state == 2 || state == 3) {
        for (int pairs = in.u16(); pairs > 0; --pairs) {
            in.u16();
            in.u8();
        }
    } else if (state == 4 || state == 5) {
        in.u16();
        in.u8();
        in.u16();
        in.u16();
        if (state == 4 || version >= 1285)
            in.u8();
    }
    in.u32();
}

struct Expected
{
    // Empty when the message is read whole; else the error it fails with.
    std::optional<std::string> error;
    size_t size = 0;
    std::vector<std::string> events;
};

Expected decodeIndependently(uint8_t opcode, std::string_view body, const LocalPlayer* player, uint32_t now)
{
    Fields in(body);
    Expected out;
    try {
        std::string events;
        if (opcode == kHuntingSlot) {
            slotMessage(in, g_game.getClientVersion());
        } else {
            const uint8_t subtype = in.u8();
            if (subtype == 0)
                events = bountyPage(in);
            else if (subtype == 1)
                events = weeklyPage(in, player, now);
            else if (subtype == 2)
                events = shopPage(in);
            else
                out.error = "[ProtocolGame::parseTaskBoardData] Unknown subtype " + std::to_string(subtype);
        }
        for (size_t at = 0; !events.empty() && at != std::string::npos;) {
            const size_t next = events.find('\n', at);
            out.events.push_back(events.substr(at, next == std::string::npos ? next : next - at));
            at = next == std::string::npos ? next : next + 1;
        }
    } catch (const CutShort&) {
        out.error = "InputMessage eof reached";
    }
    if (out.error)
        out.events.clear();
    out.size = in.read();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSession(kVersions[data[0] % std::size(kVersions)]);
    // The game counts as started, so that no opcode starts it.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t opcode = (data[1] & 1) ? kHuntingSlot : kTaskBoard;
    const bool withPlayer = (data[1] & 2) != 0;
    const uint32_t now = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24;
    s_time.setCalendarSeconds(now);
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto player = std::make_shared<LocalPlayer>();
    player->setLevel(uint16_t(data[6]) * 257, 0);
    const auto protocol = std::make_shared<ProtocolGame>();
    if (withPlayer)
        protocol->setLocalPlayer(player);
    const Expected expected = decodeIndependently(opcode, body, withPlayer ? player.get() : nullptr, now);

    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    const std::optional<std::string> error = fuzz::runRow(opcode, *protocol, msg, body.size());
    fuzz::check(error == expected.error, "a message failed otherwise than its bytes say");
    fuzz::check(s_events == expected.events, "a message raised other than the events its bytes hold");
    if (!error)
        fuzz::check(size_t(msg->getReadSize()) == expected.size, "a message read other than the bytes of its fields");

    // Through the dispatcher: the opcode and the bytes its fields take (all
    // of the body when it fails).
    std::string bytes(1, char(opcode));
    bytes += expected.error ? body : body.substr(0, expected.size);
    s_events.clear();
    auto whole = std::make_shared<InputMessage>();
    whole->setBuffer(bytes);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, whole, bytes);
    fuzz::check((read.entries == 1) == expected.error.has_value(), "a packet.log entry unlike the message's outcome");
    if (expected.error)
        fuzz::check(read.packetLog.find("error: " + *expected.error) != std::string::npos,
                    "the packet.log entry names another error");
    fuzz::check(s_events == expected.events, "the dispatcher raised other than the events the bytes hold");
    return 0;
}
