// The store's balance, purchase and history messages of the game protocol.
// The first byte picks a client version; the second's lowest bit switches
// feature 92 (the tournament coins) and its other bits pick balances the
// local player holds beforehand; the third picks the message; the rest is
// its body. Whatever it holds, reading never passes the body's end, and each
// input is decoded a second time from its bytes alone: a message read raises
// exactly the events of that decoding, stores exactly its balances in the
// local player and reads exactly its bytes (the rest of the body stays
// unread); one that fails fails only because the body is shorter than its
// fields, and raises and stores exactly what the decoding raised and stored
// before the cut (the coin balances read whole); every other balance held
// beforehand stays as it was. The message alone, read through the
// dispatcher, is read to its end or leaves one "packet.log" entry naming
// where reading stopped, with the same outcome.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "fuzz_check.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

constexpr uint16_t kVersions[] = {860, 1096, 1097, 1280, 1281, 1290, 1291, 1310, 1412};
constexpr uint8_t kRecords[] = {0xEE, 0xDF, 0xF2, 0xE0, 0xFE, 0xFD};
constexpr size_t kHeaderBytes = 3;
// The balances bits 1 to 6 of the second byte preset, in bit order.
constexpr uint8_t kPresetTypes[] = {90, 91, 92, 93, 33, 34};

// One event as the scripts got it: its name, then its values flattened in
// order (a list as its length and then its elements).
using Event = fuzz::values::SplitEvent;

std::vector<Event> s_events;

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    fuzz::values::bindSplitNotes(s_events);
    fuzz::values::recordOnEvents("local function flatten(v)"
                                 " local kind = type(v)"
                                 " if kind == 'number' then noteNumber(v)"
                                 " elseif kind == 'string' then noteText(v)"
                                 " elseif kind == 'table' then noteNumber(#v) for i = 1, #v do flatten(v[i]) end"
                                 " else noteNumber(-1) end"
                                 " end ");
}

// The body's fields read little-endian, without the protocol's reader.
using fuzz::CutShort;
using Fields = fuzz::StrictFields;

// The balances the player holds before the message: those the header's bits
// pick, each of an amount of its own.
std::map<uint8_t, uint64_t> presetBalances(uint8_t bits)
{
    std::map<uint8_t, uint64_t> preset;
    for (size_t i = 0; i < std::size(kPresetTypes); ++i)
        if (bits & (2u << i))
            preset[kPresetTypes[i]] = 1000u * kPresetTypes[i] + bits;
    return preset;
}

// What the bytes hold: whether they hold all the message's fields, the size
// of the message, and the events raised and balances held (starting from the
// preset ones) up to its end or to where it is cut short.
struct Decoded
{
    bool complete = false;
    size_t size = 0;
    std::vector<Event> events;
    std::map<uint8_t, uint64_t> balances;
};

void store(Decoded& out, uint8_t type, uint64_t amount)
{
    // A change event for an amount other than the one held, with the held
    // one (0 when none) as the old one.
    uint64_t& held = out.balances[type];
    if (amount != held)
        out.events.push_back({"onResourcesBalanceChange", {double(amount), double(held), double(type)}, {}});
    held = amount;
}

void decodeBody(uint8_t record, Fields& in, Decoded& out)
{
    const uint16_t version = g_game.getClientVersion();
    const bool tournament = g_game.getFeature(Crv::kFeatureTournamentLogin);
    switch (record) {
        case 0xEE: {
            const uint8_t type = in.u8();
            const bool narrow = type == 30 || type == 31 || type == 32 || type == 33 || type == 86 || type == 87;
            store(out, type, in.number(narrow ? 4 : 8));
            break;
        }
        case 0xDF: {
            // Each coin balance is stored as it is read.
            if (in.u8() == 0)
                break;
            const size_t count = version <= 1280 ? 2 : tournament ? 4 : 3;
            for (size_t i = 0; i < count; ++i)
                store(out, uint8_t(90 + i), in.u32());
            break;
        }
        case 0xF2: {
            if (in.u8() == 0 || version <= 1290)
                break;
            in.number(2);
            const uint32_t coins = in.u32();
            const uint32_t second = in.u32();
            in.number(tournament ? 8 : 4);
            out.events.push_back({"onParseStoreGetCoin", {double(coins), double(second)}, {}});
            break;
        }
        case 0xE0: {
            const uint8_t type = in.u8();
            out.events.push_back({"onParseStoreError", {double(type)}, {in.text()}});
            break;
        }
        case 0xFE: {
            in.u8();
            const std::string message = in.text();
            if (version <= 1290) {
                const uint32_t coins = in.u32();
                const uint32_t second = in.u32();
                out.events.push_back({"onParseStoreGetCoin", {double(coins), double(second)}, {}});
            }
            out.events.push_back({"onParseStoreGetPurchaseStatus", {}, {message}});
            break;
        }
        default: {
            Event event{"onParseStoreGetHistory", {}, {}};
            if (version > 1096) {
                event.numbers.push_back(in.u32());
                event.numbers.push_back(in.u32());
            } else {
                in.number(3);
                event.numbers.insert(event.numbers.end(), {0, 0});
            }
            const uint8_t count = in.u8();
            event.numbers.push_back(count);
            for (uint8_t i = 0; i < count; ++i) {
                // Each entry: its length 5, time, mode, signed amount, coin
                // type; the description among the texts.
                event.numbers.push_back(5);
                if (version > 1290)
                    in.u32();
                event.numbers.push_back(in.u32());
                event.numbers.push_back(in.u8());
                event.numbers.push_back(double(int32_t(in.u32())));
                event.numbers.push_back(version > 1290 ? in.u8() : 1);
                event.texts.push_back(in.text());
                if (version > 1290)
                    in.u8();
            }
            out.events.push_back(std::move(event));
            break;
        }
    }
}

Decoded decode(uint8_t record, std::string_view body, const std::map<uint8_t, uint64_t>& preset)
{
    Fields in(body);
    Decoded out;
    out.balances = preset;
    try {
        decodeBody(record, in, out);
        out.complete = true;
    } catch (const CutShort&) {
        return out;
    }
    out.size = in.read();
    return out;
}

// A fresh local player holding the preset balances, their change events
// left out of the events noted.
std::shared_ptr<LocalPlayer> presetPlayer(const std::map<uint8_t, uint64_t>& preset)
{
    const auto player = std::make_shared<LocalPlayer>();
    for (const auto& [type, amount] : preset)
        player->setResourceBalance(type, amount);
    s_events.clear();
    return player;
}

// The balances the player holds, of every type.
std::map<uint8_t, uint64_t> heldBalances(const LocalPlayer& player)
{
    std::map<uint8_t, uint64_t> held;
    for (int type = 0; type < 256; ++type)
        if (const uint64_t amount = player.getResourceBalance(uint8_t(type)); amount != 0)
            held[uint8_t(type)] = amount;
    return held;
}

// A failed message holds too few bytes for its fields and leaves what was
// read whole before the cut; one read raised what its bytes decode to and
// stored it.
void checkOutcome(const Decoded& expected, bool failed, const LocalPlayer& player)
{
    std::map<uint8_t, uint64_t> stored;
    for (const auto& [type, amount] : expected.balances)
        if (amount != 0)
            stored[type] = amount;
    const std::map<uint8_t, uint64_t> held = heldBalances(player);
    if (failed) {
        fuzz::check(!expected.complete, "a message that holds all its fields failed");
        fuzz::check(s_events == expected.events, "a failed message raised other than the events read before the cut");
        fuzz::check(held == stored, "a failed message held other than the balances read before the cut");
        return;
    }
    fuzz::check(expected.complete, "a message shorter than its fields was read");
    fuzz::check(s_events == expected.events, "a message raised other than the events its bytes hold");
    fuzz::check(held == stored, "a message stored other than the balances its bytes hold");
}

// The message alone through the dispatcher: its opcode and the bytes its
// fields take (all of the body when it is cut short). It is read to its end
// or leaves exactly one "packet.log" entry, and has the same outcome.
void checkThroughDispatcher(uint8_t record, std::string_view body, const std::map<uint8_t, uint64_t>& preset,
                            const Decoded& expected)
{
    std::string bytes(1, char(record));
    bytes += expected.complete ? body.substr(0, expected.size) : body;
    const auto player = presetPlayer(preset);
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(bytes);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, msg, bytes);
    checkOutcome(expected, read.entries == 1, *player);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSession(kVersions[data[0] % std::size(kVersions)]);
    g_game.setFeature(Crv::kFeatureTournamentLogin, data[1] & 1);
    // The game counts as started, so that no opcode starts it.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t record = kRecords[data[2] % std::size(kRecords)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const std::map<uint8_t, uint64_t> preset = presetBalances(data[1]);
    const Decoded expected = decode(record, body, preset);

    const auto player = presetPlayer(preset);
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(body);
    const std::optional<std::string> error = fuzz::readWithRow(record, *protocol, msg, body.size());
    if (!error)
        fuzz::check(expected.complete && size_t(msg->getReadSize()) == expected.size,
                    "a message read other than the bytes of its fields");
    checkOutcome(expected, error.has_value(), *player);

    checkThroughDispatcher(record, body, preset, expected);
    return 0;
}
