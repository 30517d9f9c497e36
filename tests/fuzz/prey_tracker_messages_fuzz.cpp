// The small prey messages, the trackers, the supply stash, the quick-loot
// containers, the item prices and the party analyser of the game protocol.
// The first byte picks the client version and the protocol version (the same
// or the next one of the list), the second switches features 97 and 134, the
// third picks the message; the rest is its body. Each input is decoded a
// second time from its bytes alone, into the values its event must carry: a
// message either fails cut short, raising nothing, or reads exactly the bytes
// of that decoding and raises exactly its event (tables compared key by key,
// in sorted key order). The item prices know the item types 100 to 107, the
// odd ones classified.
//
// The same message is then read through the dispatcher: cut short, it
// leaves a single "packet.log" entry naming its opcode and raises nothing;
// read whole, it raises its event again, except the party analyser, which
// came within a second of its first raise: it raises nothing until that
// second is over and then its event once.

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
#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

using fuzz::values::boolean;
using fuzz::values::event;
using fuzz::values::Events;
using fuzz::values::list;
using fuzz::values::num;
using fuzz::values::record;
using fuzz::values::recordGameEvents;
using fuzz::values::text;
using fuzz::values::Value;

constexpr uint16_t kVersions[] = {1200, 1229, 1230, 1280, 1281, 1331, 1332, 1409, 1410, 1412};
constexpr uint8_t kOpcodes[] = {0xE6, 0xE7, 0xE9, 0xCE, 0xCC, 0xC0, 0x29, 0x2B, 0xCD, 0xAF};
constexpr size_t kHeaderBytes = 3;
constexpr uint16_t kFirstType = 100;
constexpr uint16_t kLastType = 107;
constexpr int64_t kWindowMillis = 1000;

stdext::ManualTimeSource s_time{int64_t(10'000'000) * 1000};

Events s_events;

using Reader = fuzz::FieldReader;

struct Expected
{
    Events events;
    bool cutShort = false;
    size_t size = 0;
};

struct Session
{
    uint16_t clientVersion = 0;
    uint16_t protocolVersion = 0;
    bool rerollsDropped = false;
    bool shortPrice = false;
};

Events decodeBody(uint8_t opcode, Reader& r, const Session& s)
{
    switch (opcode) {
        case 0xE6: {
            if (s.rerollsDropped) {
                r.u32();
                return {};
            }
            const double slot = r.u8();
            return {event("onPreyFreeRerolls", {num(slot), num(r.u16())})};
        }
        case 0xE7: {
            const double slot = r.u8();
            return {event("onPreyTimeLeft", {num(slot), num(r.u16())})};
        }
        case 0xE9: {
            const double price = r.u32();
            double second = 0, third = 0;
            if (s.protocolVersion >= 1230) {
                second = r.u8();
                third = r.u8();
                if (!s.shortPrice)
                    r.take(4), r.take(4), r.take(1), r.take(1);
            }
            return {event("onPreyRerollPrice", {num(price), num(second), num(third)})};
        }
        case 0xCE:
            return {event("onSupplyTracker", {num(r.u16())})};
        case 0xCC: {
            const double kind = r.u8();
            const double amount = r.u32();
            double element = 0;
            std::string name;
            if (kind == 1 || kind == 2)
                element = r.u8();
            if (kind == 2)
                name = r.str();
            return {event("onImpactTracker", {num(kind), num(amount), num(element), text(name)})};
        }
        case 0xC0: {
            const bool flag = r.take(1) != 0;
            const double count = r.u8();
            std::vector<Value> entries;
            for (int i = 0; i < count && !r.isShort(); ++i) {
                const double category = r.u8();
                const double id = r.u16();
                const double second = s.clientVersion >= 1332 ? r.u16() : 0;
                entries.push_back(list({num(category), num(id), num(second)}));
            }
            return {event("onQuickLootContainers", {boolean(flag), list(entries)})};
        }
        case 0x29: {
            const double count = r.u16();
            std::vector<Value> entries;
            for (int i = 0; i < count && !r.isShort(); ++i) {
                const double id = r.u16();
                entries.push_back(list({num(id), num(r.u32())}));
            }
            if (s.protocolVersion < 1410)
                r.u16();
            return {event("onSupplyStashEnter", {list(entries)})};
        }
        case 0x2B: {
            const double first = r.u32();
            const double second = r.u32();
            const double third = r.u8();
            const double count = r.u8();
            std::vector<Value> members;
            for (int i = 0; i < count && !r.isShort(); ++i) {
                std::map<std::string, Value> member;
                member["memberID"] = num(r.u32());
                member["highlight"] = num(r.u8());
                for (const char* key : {"loot", "supply", "damage", "healing"})
                    member[key] = num(r.u64());
                members.push_back(record(std::move(member)));
            }
            std::vector<Value> names;
            if (r.take(1) != 0) {
                const double nameCount = r.u8();
                for (int i = 0; i < nameCount && !r.isShort(); ++i) {
                    const double id = r.u32();
                    names.push_back(record({{"memberID", num(id)}, {"memberName", text(r.str())}}));
                }
            }
            return {event("onPartyAnalyzer", {num(first), num(second), num(third), list(members), list(names)})};
        }
        case 0xAF:
            // Above 1199 the experience tracker: two 64-bit values, dropped.
            r.take(8), r.take(8);
            return {};
        default: {
            // The item prices, dropped.
            const double count = r.u16();
            for (int i = 0; i < count && !r.isShort(); ++i) {
                const uint16_t id = uint16_t(r.u16());
                if (s.clientVersion >= 1281) {
                    if (id >= kFirstType && id <= kLastType && id % 2 == 1)
                        r.u8();
                    r.u64();
                } else {
                    r.u32();
                }
            }
            return {};
        }
    }
}

Expected decodeIndependently(uint8_t opcode, std::string_view body, const Session& session)
{
    Reader r(body);
    Expected expected;
    expected.events = decodeBody(opcode, r, session);
    expected.cutShort = r.isShort();
    expected.size = r.read();
    if (expected.cutShort)
        expected.events.clear();
    return expected;
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts(s_time);
    g_things.init();
    for (uint16_t id = kFirstType; id <= kLastType; ++id) {
        testsupport::TypeBuilder type(ThingCategoryItem, id);
        if (id % 2 == 1)
            type.type()->setClassification(uint16_t(id - kFirstType + 1));
    }
    recordGameEvents(s_events);
}

void advance(int64_t millis)
{
    for (int64_t i = 0; i < millis; ++i) {
        s_time.advanceMillis(1);
        g_clock.update();
        g_dispatcher.poll();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    const size_t versionIndex = data[0] % std::size(kVersions);
    Session session;
    session.clientVersion = kVersions[versionIndex];
    session.protocolVersion = (data[0] / std::size(kVersions)) % 2 == 1 && versionIndex + 1 < std::size(kVersions)
                                  ? kVersions[versionIndex + 1]
                                  : session.clientVersion;
    session.rerollsDropped = data[1] & 1;
    session.shortPrice = data[1] & 2;
    fuzz::restartGameSession(session.clientVersion);
    g_game.setProtocolVersion(session.protocolVersion);
    g_game.setFeature(Crv::kFeaturePreyRerollsDropped, session.rerollsDropped);
    g_game.setFeature(Crv::kFeatureVaelsignTasks, session.shortPrice);
    const uint8_t opcode = kOpcodes[data[2] % std::size(kOpcodes)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    // A fresh session, well past its start: the party analyser raises at once.
    advance(kWindowMillis);

    const auto protocol = std::make_shared<ProtocolGame>();
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    const Expected expected = decodeIndependently(opcode, body, session);

    const std::optional<std::string> error = fuzz::readWithRow(opcode, *protocol, msg, body.size());
    fuzz::checkRowRead(error, expected.cutShort, *msg, expected.size, s_events, expected.events);

    // Through the dispatcher, at once: a party analyser read whole is within
    // the second of its first raise and held until the second is over.
    fuzz::readOpcodeThroughDispatcher(*protocol, opcode, expected.cutShort ? body : body.substr(0, expected.size),
                                      expected.cutShort, s_events);
    const bool held = opcode == 0x2B && !expected.cutShort;
    if (!expected.cutShort)
        fuzz::check(s_events == (held ? Events{} : expected.events), "the dispatched message raised other events");
    s_events.clear();
    advance(kWindowMillis - 1);
    fuzz::check(s_events.empty(), "a held party analyser was raised before its second was over");
    advance(1);
    fuzz::check(s_events == (held ? expected.events : Events{}), "the held party analyser was not raised once");
    s_events.clear();
    advance(kWindowMillis);
    fuzz::check(s_events.empty(), "a held party analyser was raised twice");
    return 0;
}
