// The inspection, item information, highscore and outfit window messages of
// the game protocol. The first byte picks the client version, the bits of the
// second switch features 42, 44, 49, 12, 123, 118 and 104, the third picks
// the message; the rest is its body. Each input is decoded a second time from
// its bytes alone, into the values its event must carry: a message either
// fails cut short (or at an item id no type is loaded for), raising nothing,
// or reads exactly the bytes of that decoding and raises exactly its event
// (tables compared key by key, in sorted key order; items by id and count,
// other objects by kind). The item types are 1 to 101, 101 stackable; the
// creature looks are those below 129.
//
// The same message is then read through the dispatcher: failed, it leaves a
// single "packet.log" entry naming its opcode and raises nothing; read whole,
// it raises its event again.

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
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "game/protocol/feature_windows/outfit_window_features.h"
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

using fuzz::values::event;
using fuzz::values::Events;
using fuzz::values::item;
using fuzz::values::list;
using fuzz::values::num;
using fuzz::values::record;
using fuzz::values::recordGameEventsWithItems;
using fuzz::values::text;
using fuzz::values::token;
using fuzz::values::Value;

// The list holds both sides of the two version limits the decoder tests: 1280 and 1281 for the
// longer outfit window, 1309 and 1310 for the two meanings of 0xB1.
constexpr uint16_t kVersions[] = {860, 1098, 1280, 1281, 1309, 1310, 1412, 1521};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeatureLooktypeU16,     Crv::kFeaturePlayerAddons,      Crv::kFeatureOutfitList, Crv::kFeaturePlayerMounts,
    Crv::kFeatureOutfitFamiliars, Crv::kFeatureWingsAurasEffects, Crv::kFeatureCountU16};
constexpr uint8_t kOpcodes[] = {0x76, 0x77, 0xB1, 0xC8, 0xF4};
constexpr size_t kHeaderBytes = 3;
constexpr uint16_t kCommonType = 100;
// Also the highest item id the decoder accepts: readItem fails above it, while looks and item
// information turn a higher id into 0.
constexpr uint16_t kStackableType = 101;
constexpr uint16_t kCreatureLook = 128;
// The effect that stands in auxType when a look names neither a creature nor an item.
constexpr uint16_t kEmptyLookEffect = 13;

stdext::ManualTimeSource s_time{int64_t(10'000'000) * 1000};

// Shared by setUpOnce, which hands it to the event recorder, and each run, which clears it before
// reading and then compares it with the decoded events.
Events s_events;

// Reading stopped at an item id no type is loaded for.
struct UnknownItem
{
};

using Reader = fuzz::FieldReader;

// The version and feature switches that change a message's layout. The decoding functions take
// them from here and not from the game, so their result rests on the bytes and this record alone.
struct Session
{
    uint16_t version = 0;
    bool wideLooks = false;
    bool addons = false;
    bool outfitList = false;
    bool mounts = false;
    bool familiars = false;
    bool wings = false;
    bool wideCounts = false;
};

// An item as the world reader reads it, with the types the target loads.
Value readItem(Reader& r, const Session& s)
{
    const uint16_t id = uint16_t(r.take(2));
    // A cut id is not judged as an id. The throw below therefore happens only while the reader is
    // not short, and a message is never both cut short and stopped at an unknown item.
    if (r.isShort())
        return {};
    if (id == 0 || id > kStackableType)
        throw UnknownItem{};
    // Only the stackable type has a count on the wire. Id 100 takes two bytes and gives count 0;
    // id 101 takes three, or four with wide counts.
    double count = 0;
    if (id == kStackableType)
        count = s.wideCounts ? r.u16() : r.u8();
    return item(id, count);
}

Value readImbuements(Reader& r)
{
    std::vector<Value> ids;
    const int count = int(r.u8());
    // The count may promise more than the body holds, so the loop also ends when the reader runs
    // short. A last value built from missing bytes does no harm, as decodeIndependently drops the
    // events of a short body.
    for (int i = 0; i < count && !r.isShort(); ++i)
        ids.push_back(num(r.u16()));
    return list(ids);
}

Value readDescriptions(Reader& r)
{
    std::vector<Value> lines;
    const int count = int(r.u8());
    for (int i = 0; i < count && !r.isShort(); ++i) {
        std::string label = r.str();
        // The value is read inside the braced list, after the label has been taken, which keeps
        // the wire order of label and then value.
        lines.push_back(record({{"key", text(std::move(label))}, {"value", text(r.str())}}));
    }
    return list(lines);
}

// The outfit's script form; `wings` are the values that follow it, when
// the session carries them.
struct Look
{
    double type = 0, auxType = 0, addons = 0, head = 0, body = 0, legs = 0, feet = 0, mount = 0;
    double wing = 0, aura = 0, effect = 0;
    std::string shader;
};

// Reads the part of a look that both the inspection and the outfit window share. The mount is not
// in it: the outfit window reads that itself, and in an inspection it stays 0.
Look readLook(Reader& r, const Session& s)
{
    Look look;
    const double lookType = s.wideLooks ? r.u16() : r.u8();
    if (lookType != 0) {
        look.head = r.u8();
        look.body = r.u8();
        look.legs = r.u8();
        look.feet = r.u8();
        look.addons = s.addons ? r.u8() : 0;
        // The colours and addons are read and kept even when the look is unknown. Look 200 gives
        // type 0 with its colours intact, look 128 stays 128.
        look.type = lookType <= kCreatureLook ? lookType : 0;
    } else if (const double itemLook = r.u16(); itemLook != 0) {
        // With no creature look, two more bytes name an item: 100 is kept, 150 becomes 0, and 0
        // itself leads to the effect below.
        look.auxType = itemLook <= kStackableType ? itemLook : 0;
    } else {
        look.auxType = kEmptyLookEffect;
    }
    return look;
}

void readWings(Reader& r, Look& look)
{
    look.wing = r.u16();
    look.aura = r.u16();
    look.effect = r.u16();
    look.shader = r.str();
}

// A key is present only when its feature is on. Tables are compared key by key, so a missing key
// and a key holding 0 are different results.
Value outfitValue(const Look& look, const Session& s)
{
    std::map<std::string, Value> fields{{"type", num(look.type)}, {"auxType", num(look.auxType)},
                                        {"head", num(look.head)}, {"body", num(look.body)},
                                        {"legs", num(look.legs)}, {"feet", num(look.feet)}};
    if (s.addons)
        fields["addons"] = num(look.addons);
    if (s.mounts)
        fields["mount"] = num(look.mount);
    // No decoded byte feeds this field; it is 0 whenever the feature is on.
    if (s.familiars)
        fields["familiar"] = num(0);
    if (s.wings) {
        fields["wings"] = num(look.wing);
        fields["auras"] = num(look.aura);
        fields["effects"] = num(look.effect);
        fields["shaders"] = text(look.shader);
    }
    return record(std::move(fields));
}

Events decodeItemDetail(Reader& r, const Session& s)
{
    const double kind = r.u8();
    const double inspectionType = r.u8();
    const double creatureId = r.u32();
    // Kind 1 is a whole character with a list of items; every other kind is read as a single item.
    if (kind == 1) {
        const int count = int(r.u8());
        std::vector<Value> items;
        for (int i = 0; i < count && !r.isShort(); ++i) {
            const double slot = r.u8();
            std::string name = r.str();
            Value object = readItem(r, s);
            Value imbuements = readImbuements(r);
            // The descriptions come last on the wire and are read inside this braced list, so the
            // slot, name, item and imbuements have to be read before it.
            items.push_back(record({{"slot", num(slot)},
                                    {"name", text(std::move(name))},
                                    {"item", std::move(object)},
                                    {"imbuements", std::move(imbuements)},
                                    {"descriptions", readDescriptions(r)}}));
        }
        std::string playerName = r.str();
        Look look = readLook(r, s);
        if (s.wings)
            readWings(r, look);
        Value descriptions = readDescriptions(r);
        // The event carries 3 as the inspection type whatever byte was read, whereas the single
        // item below passes its byte on.
        return {event("onParseCharacterInspection", {record({{"inspectionType", num(3)},
                                                             {"creatureId", num(creatureId)},
                                                             {"inventoryItems", list(items)},
                                                             {"playerName", text(std::move(playerName))},
                                                             {"outfit", outfitValue(look, s)},
                                                             {"playerDescriptions", std::move(descriptions)}})})};
    }
    // This byte is consumed but has no place in the event. Leaving it out would shift the name and
    // all that follows.
    r.u8();
    std::string name = r.str();
    Value object = readItem(r, s);
    Value imbuements = readImbuements(r);
    return {event("onParseItemDetail", {record({{"inspectionType", num(inspectionType)},
                                                {"creatureId", num(creatureId)},
                                                {"name", text(std::move(name))},
                                                {"item", std::move(object)},
                                                {"imbuements", std::move(imbuements)},
                                                {"descriptions", readDescriptions(r)}})})};
}

Events decodeHighscores(Reader& r)
{
    // A first byte other than 0 ends the message there: one byte read, no event, and no failure.
    if (r.u8() != 0)
        return {};
    r.u8();
    std::string first = r.str();
    std::string second = r.str();
    const double firstByte = r.u8();
    const double secondByte = r.u8();
    const int worldCount = int(r.u8());
    r.u32();
    r.str();
    std::vector<Value> worlds;
    // The first world was read just above and left out of the event, so counting starts at 1. A
    // count of 3 lists two worlds; a count of 0 or 1 lists none, though the first world's bytes
    // are still taken.
    for (int i = 1; i < worldCount && !r.isShort(); ++i) {
        const double id = r.u32();
        worlds.push_back(list({num(id), text(r.str())}));
    }
    r.u32();
    std::vector<Value> vocations;
    const int vocationCount = int(r.u8());
    for (int i = 0; i < vocationCount && !r.isShort(); ++i) {
        const double id = r.u8();
        vocations.push_back(list({num(id), text(r.str())}));
    }
    r.u8();
    const double firstPage = r.u16();
    const double secondPage = r.u16();
    std::vector<Value> entries;
    const int entryCount = int(r.u8());
    for (int i = 0; i < entryCount && !r.isShort(); ++i) {
        // One statement for each field fixes the order of the reads, which the order of the values
        // in the event follows.
        std::vector<Value> entry;
        entry.push_back(num(r.u32()));
        entry.push_back(text(r.str()));
        entry.push_back(text(r.str()));
        entry.push_back(num(r.u8()));
        entry.push_back(text(r.str()));
        entry.push_back(num(r.u16()));
        entry.push_back(num(r.u8()));
        entry.push_back(num(r.u64()));
        entries.push_back(list(std::move(entry)));
    }
    r.take(3);
    const double trailing = r.u32();
    return {event("onProcessHighscores",
                  {text(std::move(first)), text(std::move(second)), num(firstByte), num(secondByte), list(worlds),
                   list(vocations), num(firstPage), num(secondPage), list(entries), num(trailing)})};
}

// Mode 1 is followed by four bytes that no event shows; other modes add nothing.
void skipModeValue(Reader& r, double mode)
{
    if (mode == 1)
        r.take(4);
}

// Familiars have a mode byte, the four further lists do not. The mode is read only to find the
// next entry and is left out of the values, unlike in the outfit and mount lists.
Value namedIds(Reader& r, int count, bool withMode)
{
    std::vector<Value> entries;
    for (int i = 0; i < count && !r.isShort(); ++i) {
        const double id = r.u16();
        std::string name = r.str();
        if (withMode)
            skipModeValue(r, r.u8());
        entries.push_back(list({num(id), text(std::move(name))}));
    }
    return list(entries);
}

Events decodeOutfitWindow(Reader& r, const Session& s)
{
    // Above 1280 the window has two-byte list counts, a mode for each outfit and mount, and extra
    // bytes around the current mount and after the familiars.
    const bool newer = s.version > 1280;
    Look look = readLook(r, s);
    if (s.mounts) {
        look.mount = r.u16();
        if (newer && look.mount != 0)
            r.take(4);
    }
    if (s.wings)
        readWings(r, look);
    if (newer) {
        // The newer layout has these four bytes exactly once. With mount 5 they were taken right
        // after the mount; with mount 0, or without the mount feature, they come here, behind the
        // wing values.
        if (look.mount == 0)
            r.take(4);
        r.u16();
    }
    std::vector<Value> outfits;
    if (s.outfitList) {
        const int count = int(newer ? r.u16() : r.u8());
        for (int i = 0; i < count && !r.isShort(); ++i) {
            const double lookType = r.u16();
            std::string name = r.str();
            const double addons = r.u8();
            double mode = 0;
            if (newer) {
                mode = r.u8();
                skipModeValue(r, mode);
            }
            outfits.push_back(list({num(lookType), text(std::move(name)), num(addons), num(mode)}));
        }
    } else {
        const double first = s.wideLooks ? r.u16() : r.u8();
        const double last = s.wideLooks ? r.u16() : r.u8();
        // Both ends belong to the range: 128 to 131 gives four outfits, and a first above the last
        // gives none. The counter is a double, so it can pass 65535 and end the loop where a
        // 16-bit one would wrap.
        for (double lookType = first; lookType <= last && !r.isShort(); ++lookType)
            outfits.push_back(list({num(lookType), text(""), num(0), num(0)}));
    }
    std::vector<Value> mounts;
    if (s.mounts) {
        const int count = int(newer ? r.u16() : r.u8());
        for (int i = 0; i < count && !r.isShort(); ++i) {
            const double id = r.u16();
            std::string name = r.str();
            double mode = 0;
            if (newer) {
                mode = r.u8();
                skipModeValue(r, mode);
            }
            mounts.push_back(list({num(id), text(std::move(name)), num(mode)}));
        }
    }
    Value familiars = list();
    if (s.familiars)
        familiars = namedIds(r, int(r.u16()), true);
    if (newer)
        r.take(3);
    // The event has four lists here even when the session carries no wings; they are then empty
    // and no byte is read for them.
    std::vector<Value> further(4, list());
    if (s.wings) {
        for (Value& each : further)
            each = namedIds(r, int(r.u8()), false);
    }
    // The outfit and mount objects are compared by kind only. The look was decoded for the bytes
    // it takes, and its mount for where the four skipped bytes lie.
    return {event("onOpenOutfitWindow", {token("u"), list(outfits), token(s.mounts ? "u" : "nil"), list(mounts),
                                         familiars, further[0], further[1], further[2], further[3]})};
}

Events decodeItemInfo(Reader& r, const Session& s)
{
    std::vector<Value> entries;
    const int count = int(r.u8());
    for (int i = 0; i < count && !r.isShort(); ++i) {
        const double id = r.u16();
        const double amount = s.wideCounts ? r.u16() : r.u8();
        // An unknown id is no failure here, unlike in readItem: 150 becomes item 0 and keeps its
        // amount. The amount is read for every entry, stackable or not.
        const double known = id <= kStackableType ? id : 0;
        entries.push_back(list({item(known, amount), text(r.str())}));
    }
    return {event("onItemInfo", {list(entries)})};
}

Events decodeBody(uint8_t opcode, Reader& r, const Session& s)
{
    switch (opcode) {
        case 0x76:
            return decodeItemDetail(r, s);
        case 0x77: {
            const double id = r.u32();
            return {event("onInspectionState", {num(id), num(r.u8())})};
        }
        case 0xB1:
            // Up to 1309 the rule-violation lock, without fields.
            if (s.version <= 1309)
                return {event("onRuleViolationLock", {})};
            return decodeHighscores(r);
        case 0xC8:
            return decodeOutfitWindow(r, s);
        default:
            return decodeItemInfo(r, s);
    }
}

struct Expected
{
    Events events;
    bool cutShort = false;
    bool unknownItem = false;
    size_t size = 0;
};

// Runs the decoder to its end or to the first unknown item. The reader lives outside the try
// block, so its position and short state can still be asked after the throw.
Expected decodeIndependently(uint8_t opcode, std::string_view body, const Session& session)
{
    Reader r(body);
    Expected expected;
    try {
        expected.events = decodeBody(opcode, r, session);
    } catch (const UnknownItem&) {
        expected.unknownItem = true;
    }
    expected.cutShort = r.isShort();
    expected.size = r.read();
    // The decoding functions run on after the bytes end and still build an event, which has to go
    // because a failed message raises nothing.
    if (expected.cutShort || expected.unknownItem)
        expected.events.clear();
    return expected;
}

void setUpOnce()
{
    // The fuzzer calls the target many times in one process, and the scripts and item types are to
    // be loaded once for all of them.
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts(s_time);
    g_things.init();
    testsupport::TypeBuilder(ThingCategoryItem, kCommonType);
    testsupport::TypeBuilder(ThingCategoryItem, kStackableType).attr(ThingAttrStackable);
    testsupport::TypeBuilder(ThingCategoryCreature, kCreatureLook);
    testsupport::TypeBuilder(ThingCategoryEffect, kEmptyLookEffect);
    recordGameEventsWithItems(s_events);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    // Taken from the game after the restart, so the decoder goes by the same version and features
    // that the parser will see.
    Session session;
    session.version = g_game.getClientVersion();
    session.wideLooks = g_game.getFeature(Crv::kFeatureLooktypeU16);
    session.addons = g_game.getFeature(Crv::kFeaturePlayerAddons);
    session.outfitList = g_game.getFeature(Crv::kFeatureOutfitList);
    session.mounts = g_game.getFeature(Crv::kFeaturePlayerMounts);
    session.familiars = g_game.getFeature(Crv::kFeatureOutfitFamiliars);
    session.wings = g_game.getFeature(Crv::kFeatureWingsAurasEffects);
    session.wideCounts = g_game.getFeature(Crv::kFeatureCountU16);
    const uint8_t opcode = kOpcodes[data[2] % std::size(kOpcodes)];
    // With three bytes of input the body is empty: the rule-violation lock still succeeds, and the
    // other messages fail cut short.
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto protocol = std::make_shared<ProtocolGame>();
    // Drops whatever was recorded before this point, so that only events of the message below are
    // compared.
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    const Expected expected = decodeIndependently(opcode, body, session);
    const bool fails = expected.cutShort || expected.unknownItem;

    const std::optional<std::string> error = fuzz::runRow(opcode, *protocol, msg, body.size());
    fuzz::checkRowRead(error, fails, *msg, expected.size, s_events, expected.events);
    // The two failures exclude each other, so the cause the decoder found decides which text is
    // demanded. The end of the message is matched whole, the unknown item by part of its text.
    if (error && expected.cutShort)
        fuzz::check(*error == "InputMessage eof reached", "a message failed for another reason than its end");
    else if (error)
        fuzz::check(error->find("unable to create item") != std::string::npos,
                    "a message failed for another reason than its unknown item");

    // Through the dispatcher, the body as far as its decoding read it.
    fuzz::readOpcodeThroughDispatcher(*protocol, opcode, fails ? body : body.substr(0, expected.size), fails, s_events);
    if (!fails)
        fuzz::check(s_events == expected.events, "the dispatched message raised other events");
    fuzz::runTimersOutAndCleanMap(s_time);
    return 0;
}
