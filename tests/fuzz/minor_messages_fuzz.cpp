// The minor feature messages of the game protocol. The first byte picks a
// client version (the protocol version is the same); the second's bits
// switch features 38 (the automap flag's remove byte), 95 (the anthem) and
// 68 (the unjustified points); the third picks the message; the rest is its
// body. Whatever it holds, reading never passes the body's end, and each
// input is decoded a second time from its bytes alone: a message read
// raises exactly the events of that decoding, leaves exactly its values in
// the map, the session and the local player, and reads exactly its bytes;
// one that fails fails only because the body is shorter than its fields (or,
// for the automap flag, for its subtype), and raises nothing and changes
// nothing. The message alone, read through the dispatcher, is read to its
// end or leaves one "packet.log" entry naming where reading stopped, with
// the same outcome.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "core/stdext/exception.h"
#include "fuzz_check.h"
#include "game/map/map.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

// Holds two readings of one message against each other. The entry point restarts the session from
// the header, and decode() walks the body field by field into a Decoded: outcome, size, events and
// held values. The protocol's own parser then reads the same body on a preset session, and
// checkOutcome() compares the two; a second preset session repeats this through the dispatcher.
// Scripts report their events into s_events, which presetSession() empties, so it has to run
// before each reading. The decoding asks g_game for the version and features, so the restart must
// come before decode().
constexpr uint16_t kVersions[] = {860, 1199, 1200, 1219, 1220, 1280, 1309, 1412};
// The third input byte modulo 18, the length of this list, picks the record: byte 20 gives index
// 2, 0x87. A record added here needs its own case in decodeBody(), whose default reads the four
// bytes of 0x9D.
constexpr uint8_t kRecords[] = {0x2A, 0x33, 0x87, 0xA9, 0xAE, 0xAF, 0xB0, 0xB1, 0xB7,
                                0xB8, 0xC1, 0xC6, 0xC7, 0xDD, 0xEA, 0x85, 0xC3, 0x9D};
constexpr size_t kHeaderBytes = 3;
// What the map, the session and the player hold before each message.
constexpr AwareRange kRangeBefore{40, 41, 42, 43};
// Not zero, so that a message that wrongly resets the value shows up as a change.
constexpr uint8_t kHarmonyBefore = 99;
constexpr uint8_t kPvpBefore = 77;

// One event as the scripts got it: its name, then its values flattened in
// order (a keyed table as its keys in order, each followed by its value).
using Event = fuzz::values::SplitEvent;

// Bound to the script notes once by reference, so it has to outlive every input; it is emptied,
// never replaced.
std::vector<Event> s_events;

void setUpOnce()
{
    // The fuzzer calls the entry point many times in one process, while the script state and its
    // bindings are made on the first call only.
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    g_lua.registerClass<fuzz::QuietProtocol, ProtocolGame>();
    fuzz::values::bindSplitNotes(s_events);
    // The keys are sorted because pairs() promises no order. A table {x=1, y=2, z=3} is noted as
    // the texts x, y, z and the numbers 1, 2, 3. A value that is no number, string or table, such
    // as nil, is noted as -1, which decodeBody() relies on for a flag without a position.
    fuzz::values::recordOnEvents("local function flatten(v)"
                                 " local kind = type(v)"
                                 " if kind == 'number' then noteNumber(v)"
                                 " elseif kind == 'string' then noteText(v)"
                                 " elseif kind == 'table' then"
                                 "  local keys = {} for k in pairs(v) do keys[#keys + 1] = k end table.sort(keys)"
                                 "  for _, k in ipairs(keys) do noteText(k) flatten(v[k]) end"
                                 " else noteNumber(-1) end"
                                 " end ");
}

using fuzz::CutShort;
// Thrown by decodeBody() and turned into an Outcome by decode(); it carries nothing, since only
// the kind of failure is compared.
struct BadSubtype
{
};

using Fields = fuzz::StrictFields;

// What the map, the session and the player hold.
struct Held
{
    // The defaults are the values presetSession() sets or a new player starts with, so Held{}
    // means "nothing changed" and a decoding only writes the fields its message sets. A default
    // changed here must change there too.
    AwareRange range = kRangeBefore;
    bool stash = false;
    uint8_t harmony = kHarmonyBefore;
    bool serene = false;
    uint8_t pvp = kPvpBefore;
    UnjustifiedPoints points;

    // Compares every member, so a field added to Held is checked as soon as heldNow() fills it.
    bool operator==(const Held&) const = default;
};

enum class Outcome {
    Complete,
    CutShort,
    BadSubtype,
};

// Unless the outcome is Complete, size is 0, events is empty and held keeps the values from before
// the message.
struct Decoded
{
    Outcome outcome = Outcome::Complete;
    size_t size = 0;
    std::vector<Event> events;
    Held held;
};

// One side of an aware range: an even length reaches one square less to the
// near side; negative sides are none.
uint8_t nearSide(int length)
{
    // Length 18 gives 8 and length 17 gives 8 as well; length 0 gives -1, which the next line
    // raises to 0.
    const int side = length % 2 == 0 ? length / 2 - 1 : length / 2;
    return uint8_t(side < 0 ? 0 : side);
}

void skipTwoIf(Fields& in, bool flag)
{
    // Callers pass the flag as a read of its own, which is done before the call, so the flag byte
    // comes ahead of these two.
    if (flag) {
        in.u8();
        in.u8();
    }
}

void decodeHouse(Fields& in)
{
    in.u32();
    in.u8();
    // States other than 0, 2, 3 and 4 have no further fields, so such a house ends after its
    // number, one byte and this state.
    switch (in.u8()) {
        case 0: {
            // A text that is not empty brings further fields after the next two bytes. The flag
            // between them adds a last number only when there is such a text; with an empty one it
            // changes nothing.
            const bool bidder = !in.text().empty();
            const bool flag = in.u8() != 0;
            in.u8();
            if (bidder) {
                in.u32();
                in.number(8);
                if (flag)
                    in.number(8);
            }
            break;
        }
        case 2:
            in.text();
            in.u32();
            skipTwoIf(in, in.u8() != 0);
            break;
        case 3: {
            in.text();
            in.u32();
            // Kept because it decides twice: on the two bytes that follow at once and on one more
            // byte at the very end of the house.
            const bool a = in.u8() != 0;
            skipTwoIf(in, a);
            in.u32();
            in.text();
            in.u8();
            in.number(8);
            skipTwoIf(in, in.u8() != 0);
            if (a)
                in.u8();
            break;
        }
        case 4:
            in.text();
            in.u32();
            if (in.u8() != 0) {
                in.u8();
                in.u8();
                in.u32();
                in.u8();
            } else {
                in.u32();
            }
            break;
        default:
            break;
    }
}

void decodeBody(uint8_t record, Fields& in, Decoded& out)
{
    // The versions the fuzzer picks from lie on both sides of each limit tested here and in
    // readsAnotherMessage(): 1199 and 1200, 1219 and 1220, 1280 and 1309, 1309 and 1412.
    const uint16_t version = g_game.getClientVersion();
    switch (record) {
        case 0x2A: {
            const bool available = in.u8() != 0;
            // At 1219 the message is one byte long, at 1220 two; the second byte sets nothing that
            // is compared.
            if (version > 1219)
                in.u8();
            out.held.stash = available;
            break;
        }
        case 0x33: {
            const uint8_t w = in.u8();
            const uint8_t h = in.u8();
            // The near sides come first, then the far ones: 18 by 14 gives 8, 6, 9 and 7. Near
            // side, centre and far side add up to the length again, 8 + 1 + 9 = 18. The event
            // carries the lengths as read, not the sides.
            out.held.range = {nearSide(w), nearSide(h), uint8_t(w / 2), uint8_t(h / 2)};
            out.events.push_back({"onMapChangeAwareRange", {double(w), double(h)}, {}});
            break;
        }
        case 0x87: {
            const uint8_t count = in.u8();
            for (uint8_t i = 0; i < count; ++i)
                in.u32();
            break;
        }
        case 0xA9: {
            const uint8_t first = in.u8();
            const uint8_t second = in.u8();
            // The text is read inside the braces, after both bytes have been taken into variables,
            // so the order of the fields holds.
            out.events.push_back({"onRestingAreaState", {double(first), double(second)}, {in.text()}});
            break;
        }
        case 0xAE:
            out.events.push_back({"onRuleViolationChannel", {double(in.u16())}, {}});
            break;
        case 0xAF:
            // From 1200 on the record holds two numbers and raises no event; up to 1199 it holds a
            // text that goes to the scripts.
            if (version > 1199) {
                in.number(8);
                in.number(8);
            } else {
                out.events.push_back({"onRuleViolationRemove", {}, {in.text()}});
            }
            break;
        case 0xB0:
            out.events.push_back({"onRuleViolationCancel", {}, {in.text()}});
            break;
        case 0xB1:
            out.events.push_back({"onRuleViolationLock", {}, {}});
            break;
        case 0xB7: {
            UnjustifiedPoints points;
            // The bytes arrive as day, week, month, skull time, while the event below lists month
            // before week, because flatten() sorts the keys.
            for (uint8_t* field :
                 {&points.killsDay, &points.killsDayRemaining, &points.killsWeek, &points.killsWeekRemaining,
                  &points.killsMonth, &points.killsMonthRemaining, &points.skullTime})
                *field = in.u8();
            // The seven bytes are read with or without the feature, so the size stays the same.
            // Seven zeros equal the points presetSession() sets, so they count as no change and
            // raise no event.
            if (g_game.getFeature(Crv::kFeatureUnjustifiedPoints) && !(points == UnjustifiedPoints{})) {
                out.held.points = points;
                // The keys in sorted order, each followed by its value.
                out.events.push_back(
                    {"onUnjustifiedPointsChange",
                     {double(points.killsDay), double(points.killsDayRemaining), double(points.killsMonth),
                      double(points.killsMonthRemaining), double(points.killsWeek), double(points.killsWeekRemaining),
                      double(points.skullTime)},
                     {"killsDay", "killsDayRemaining", "killsMonth", "killsMonthRemaining", "killsWeek",
                      "killsWeekRemaining", "skullTime"}});
            }
            break;
        }
        case 0xB8: {
            const uint8_t count = in.u8();
            // Only a new value raises the event: 77 is already held and gives none, 78 is stored
            // and reported.
            if (count != kPvpBefore) {
                out.held.pvp = count;
                out.events.push_back({"onOpenPvpSituationsChange", {double(count)}, {}});
            }
            break;
        }
        case 0xC1:
            // None of the subtypes raises an event. Subtype 2 is read past without changing a held
            // value, and any subtype above 2 ends the message right after its own byte.
            switch (in.u8()) {
                case 0:
                    out.held.harmony = in.u8();
                    break;
                case 1:
                    out.held.serene = in.u8() != 0;
                    break;
                case 2: {
                    const uint8_t count = in.u8();
                    for (uint8_t i = 0; i < count; ++i)
                        in.u16();
                    break;
                }
                default:
                    break;
            }
            break;
        case 0xC6: {
            in.u32();
            for (int i = 0; i < 7; ++i)
                in.u8();
            in.u32();
            // The fixed part up to and including this count takes 4 + 7 + 4 + 2 = 17 bytes, so a
            // count of 2 makes a body of 25.
            const uint16_t count = in.u16();
            for (uint16_t i = 0; i < count; ++i)
                in.u32();
            break;
        }
        case 0xC7: {
            const uint16_t count = in.u16();
            for (uint16_t i = 0; i < count; ++i)
                decodeHouse(in);
            break;
        }
        case 0xDD: {
            // Thrown before any other field is read, so a body with a bad subtype is a BadSubtype
            // even when it is also too short. Before 1200 there is no subtype byte.
            if (version >= 1200 && in.u8() != 0)
                throw BadSubtype{};
            const uint16_t x = in.u16();
            const uint16_t y = in.u16();
            const uint8_t z = in.u8();
            const uint8_t icon = in.u8();
            const std::string description = in.text();
            // The byte is read only when the feature is on; without it the message ends with the
            // text and always adds a flag.
            const bool remove = g_game.getFeature(Crv::kFeatureAutomapFlagRemove) && in.u8() != 0;
            Event event{remove ? "onRemoveAutomapFlag" : "onAddAutomapFlag", {}, {}};
            // All three coordinates at their highest value stand for no position: the scripts then
            // get no table, and flatten() notes -1.
            if (x == 65535 && y == 65535 && z == 255) {
                event.numbers.push_back(-1);
            } else {
                // Numbers and texts are kept in separate lists, so the keys come before the
                // description and the coordinates before the icon.
                event.texts = {"x", "y", "z"};
                event.numbers = {double(x), double(y), double(z)};
            }
            event.numbers.push_back(icon);
            event.texts.push_back(description);
            out.events.push_back(std::move(event));
            break;
        }
        case 0xEA: {
            const uint32_t offer = in.u32();
            out.events.push_back({"onParseStoreOfferDescriptions", {double(offer)}, {in.text()}});
            break;
        }
        case 0x85:
            // Values 0 to 2 are followed by two more bytes; from 3 on the message is a single
            // byte.
            if (in.u8() <= 2)
                in.u16();
            break;
        case 0xC3:
            in.u32();
            // Six bytes in all, or seven when this one is 1.
            if (in.u8() == 1)
                in.u8();
            in.u8();
            break;
        default:
            in.u32();
            break;
    }
}

Decoded decode(uint8_t record, std::string_view body)
{
    Fields in(body);
    Decoded out;
    try {
        decodeBody(record, in, out);
    } catch (const CutShort&) {
        // A new Decoded drops whatever decodeBody() had stored before the body ran out, since a
        // failed message may leave nothing behind.
        return {Outcome::CutShort, 0, {}, {}};
    } catch (const BadSubtype&) {
        return {Outcome::BadSubtype, 0, {}, {}};
    }
    // May be less than the body's length: bytes after the last field are allowed and stay unread.
    out.size = in.read();
    return out;
}

// A fresh online session around the player, the map and the session holding
// the values before the message; events noted from here on.
std::shared_ptr<LocalPlayer> presetSession(const std::shared_ptr<ProtocolGame>& protocol)
{
    const auto player = std::make_shared<LocalPlayer>();
    player->setId(1);
    player->setHealthPercent(100);
    player->setHarmony(kHarmonyBefore);
    protocol->setLocalPlayer(player);
    // Taken offline before the player and the protocol are exchanged, and online again only with
    // both in place.
    g_game.setOnline(false);
    g_game.setLocalPlayer(player);
    g_game.setProtocolGame(protocol);
    g_game.setOnline(true);
    // The game and the map outlive a reading, so the values left by the one before have to be
    // overwritten.
    g_game.combat().setUnjustifiedPoints({});
    g_game.combat().setOpenPvpSituations(kPvpBefore);
    g_map.setAwareRange(kRangeBefore);
    // Comes last, so that events raised by the setup above are not taken for the message's own.
    s_events.clear();
    return player;
}

// Fills Held by position, so the order here has to follow the order of its fields.
Held heldNow(const LocalPlayer& player)
{
    return {g_map.getAwareRange(), player.isSupplyStashAvailable(),        player.getHarmony(),
            player.isSerene(),     g_game.combat().getOpenPvpSituations(), g_game.combat().getUnjustifiedPoints()};
}

void checkOutcome(const Decoded& expected, bool failed, const LocalPlayer& player)
{
    if (failed) {
        fuzz::check(expected.outcome != Outcome::Complete, "a message that holds all its fields failed");
        fuzz::check(s_events.empty(), "a failed message raised an event");
        fuzz::check(heldNow(player) == Held{}, "a failed message changed what the session holds");
        return;
    }
    fuzz::check(expected.outcome == Outcome::Complete, "a message the decoding rejects was read");
    fuzz::check(s_events == expected.events, "a message raised other than the events its bytes hold");
    fuzz::check(heldNow(player) == expected.held, "a message left other than the values its bytes hold");
}

void checkThroughDispatcher(uint8_t record, std::string_view body, const Decoded& expected)
{
    std::string bytes(1, char(record));
    // A complete message is cut to the bytes it reads, since the dispatcher would go on to take
    // what follows as another opcode. A failing one keeps its whole body, so that it fails at the
    // same place.
    bytes += expected.outcome == Outcome::Complete ? body.substr(0, expected.size) : body;
    const auto protocol = std::make_shared<fuzz::QuietProtocol>(true);
    const auto player = presetSession(protocol);
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(bytes);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, msg, bytes);
    // One log entry means that reading stopped. A bad subtype must be named in it; a body cut
    // short is judged by checkOutcome() alone.
    if (read.entries == 1 && expected.outcome == Outcome::BadSubtype)
        fuzz::check(read.packetLog.find("unhandled encyclopedia map data subtype") != std::string::npos,
                    "a bad automap subtype logged another error");
    checkOutcome(expected, read.entries == 1, *player);
}

// The gated rows whose other side is not one of these messages.
bool readsAnotherMessage(uint8_t record)
{
    const uint16_t version = g_game.getClientVersion();
    // Of the versions picked from, this leaves out 0x87 at 1309 and 1412 and 0xB1 at 1412.
    // decodeBody() knows only the layouts on the near side of these limits.
    return (record == 0x87 && version > 1280) || (record == 0xB1 && version > 1309) ||
           (record == 0x85 && !g_game.getFeature(Crv::kFeatureAnthemMessage));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    static constexpr Crv::GameFeature kFeatures[] = {Crv::kFeatureAutomapFlagRemove, Crv::kFeatureAnthemMessage,
                                                     Crv::kFeatureUnjustifiedPoints};
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    // The game counts as started, so that no opcode starts it.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t record = kRecords[data[2] % std::size(kRecords)];
    if (readsAnotherMessage(record))
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const Decoded expected = decode(record, body);

    const auto protocol = std::make_shared<fuzz::QuietProtocol>(true);
    const auto player = presetSession(protocol);
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    const std::optional<std::string> error = fuzz::runRow(record, *protocol, msg, body.size());
    if (error) {
        // The subtype error is compared by its beginning, the end-of-buffer error as a whole. An
        // end-of-buffer error for a body that holds all its fields passes here and is caught by
        // checkOutcome().
        const bool badSubtype = expected.outcome == Outcome::BadSubtype;
        fuzz::check(badSubtype ? error->starts_with("ProtocolGame::parseAutomapFlag: unhandled encyclopedia map "
                                                    "data subtype ")
                               : *error == "InputMessage eof reached",
                    "a message failed for another reason than its decoding");
    } else {
        fuzz::check(expected.outcome == Outcome::Complete && size_t(msg->getReadSize()) == expected.size,
                    "a message read other than the bytes of its fields");
    }
    checkOutcome(expected, error.has_value(), *player);

    checkThroughDispatcher(record, body, expected);
    // Offline first, then the protocol and the player are let go, so that the globals keep neither
    // alive until the next input.
    g_game.setOnline(false);
    g_game.setProtocolGame(nullptr);
    g_game.setLocalPlayer(nullptr);
    return 0;
}
