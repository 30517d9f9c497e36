// The quest, loot and kill tracker messages and the prey slot message of the
// game protocol. The first byte picks the client version, the second
// switches the features that shape outfits and item counts (42, 44, 12 and
// 104), the third picks the message; the rest is its body. Each input is
// decoded a second time from its bytes alone, into the values its event must
// carry: a message either fails (cut short, or naming an item id no type is
// loaded for), raising nothing, or reads exactly the bytes of that decoding
// and raises exactly its event (tables compared key by key, in sorted key
// order; items by their id and, for the stackable type, their count). A quest
// tracker kind or a slot state the client does not know raises nothing and
// passes over the rest of the message. Creature look types 1 to 130 and item
// types 100 and 101 (stackable) are loaded.
//
// The same message is then read through the dispatcher with a prey time-left
// message behind it: a failed message leaves a single "packet.log" entry
// naming its opcode and raises nothing; one read whole raises its event and
// then the time left, unless it passed over the rest, which then raises
// nothing more.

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
#include "fuzz_check.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

using fuzz::values::Event;
using fuzz::values::Events;
using fuzz::values::numberToken;
using fuzz::values::Tokens;

constexpr uint16_t kVersions[] = {860, 1149, 1150, 1409, 1410, 1412};
constexpr Crv::GameFeature kFeatures[] = {Crv::kFeatureLooktypeU16, Crv::kFeaturePlayerAddons,
                                          Crv::kFeaturePlayerMounts, Crv::kFeatureCountU16};
constexpr uint8_t kOpcodes[] = {0xD0, 0xCF, 0xD1, 0xE8};
constexpr size_t kHeaderBytes = 3;
constexpr uint16_t kLastLook = 130;
constexpr uint16_t kPlainItem = 100;
constexpr uint16_t kStackableItem = 101;
constexpr uint16_t kEmptyLookEffect = 13;
// The message read behind each input through the dispatcher.
const std::string kSentinel = {char(0xE7), char(0x05), char(0x34), char(0x12)};

Events s_events;

// The fields off the body; the first failure sticks and ends the decoding.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_cursor(bytes) {}

    double u8() { return double(take(1)); }
    double u16() { return double(take(2)); }
    double u32() { return double(take(4)); }
    std::string str() { return failed() ? std::string() : m_cursor.string(); }
    bool failed() const { return m_cursor.isShort() || m_error.has_value(); }
    const std::optional<std::string>& error() const { return m_error; }
    bool isShort() const { return m_cursor.isShort(); }
    size_t read() const { return m_cursor.at(); }
    void failWith(std::string error)
    {
        if (!failed())
            m_error = std::move(error);
    }
    void skipRest(size_t size)
    {
        while (m_cursor.at() < size)
            m_cursor.u8();
    }

private:
    uint64_t take(size_t width) { return failed() ? 0 : m_cursor.number(width); }

    fuzz::ByteCursor m_cursor;
    std::optional<std::string> m_error;
};

struct Session
{
    uint16_t version = 0;
    bool wideLooks = false;
    bool addons = false;
    bool mounts = false;
    bool wideCounts = false;
    size_t creatureTypes = 0;
    size_t itemTypes = 0;
};

// Tokens of the outfit table an outfit without its mount part gives.
void outfit(Reader& r, const Session& s, Tokens& out)
{
    const double look = s.wideLooks ? r.u16() : r.u8();
    std::map<std::string, double> fields{{"head", 0}, {"body", 0}, {"legs", 0}, {"feet", 0}};
    double addons = 0;
    double type = 0;
    double auxType = 0;
    if (look != 0) {
        fields["head"] = r.u8();
        fields["body"] = r.u8();
        fields["legs"] = r.u8();
        fields["feet"] = r.u8();
        if (s.addons)
            addons = r.u8();
        type = look < double(s.creatureTypes) ? look : 0;
    } else {
        const double itemLook = r.u16();
        auxType = itemLook == 0 ? kEmptyLookEffect : (itemLook < double(s.itemTypes) ? itemLook : 0);
    }
    if (s.addons)
        fields["addons"] = addons;
    if (s.mounts)
        fields["mount"] = 0;
    fields["type"] = type;
    fields["auxType"] = auxType;
    out.push_back(fmt::format("r:{}", fields.size()));
    for (const auto& [key, value] : fields) {
        out.push_back("k:" + key);
        out.push_back(numberToken(value));
    }
}

void item(Reader& r, const Session& s, Tokens& out)
{
    const double id = r.u16();
    if (r.failed())
        return;
    if (id == 0 || id >= double(s.itemTypes)) {
        r.failWith(fmt::format("ProtocolGame::getItem: unable to create item with invalid id {}", int(id)));
        return;
    }
    out.push_back(fmt::format("i:{}", id));
    if (id == kStackableItem)
        out.push_back(fmt::format("c:{}", s.wideCounts ? r.u16() : r.u8()));
}

void text(Reader& r, Tokens& out)
{
    out.push_back("s:" + r.str());
}

void number(double value, Tokens& out)
{
    out.push_back(numberToken(value));
}

// The reroll tail's two arguments.
void tail(Reader& r, const Session& s, Tokens& out)
{
    if (s.version > 1149) {
        number(r.u32(), out);
        number(r.u8(), out);
    } else {
        number(r.u16(), out);
        number(0, out);
    }
}

// The names and then the outfits of a u8-counted monster list.
void monsters(Reader& r, const Session& s, Tokens& out)
{
    const double count = r.u8();
    Tokens names{fmt::format("a:{}", count)};
    Tokens outfits{fmt::format("a:{}", count)};
    for (int i = 0; i < count && !r.failed(); ++i) {
        text(r, names);
        outfit(r, s, outfits);
    }
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), outfits.begin(), outfits.end());
}

void races(Reader& r, Tokens& out)
{
    const double count = r.u16();
    out.push_back(fmt::format("a:{}", count));
    for (int i = 0; i < count && !r.failed(); ++i)
        number(r.u16(), out);
}

struct Expected
{
    Events events;
    bool failed = false;
    std::optional<std::string> error;
    size_t size = 0;
    // The rest of the message was passed over.
    bool skipped = false;
};

Expected decode(uint8_t opcode, std::string_view body, const Session& s)
{
    Reader r(body);
    Expected expected;
    Event e;
    Tokens& t = e.tokens;
    switch (opcode) {
        case 0xD0: {
            const double kind = r.u8();
            if (kind == 1) {
                e.name = "onQuestTracker";
                number(r.u8(), t);
                const double count = r.u8();
                t.push_back(fmt::format("a:{}", count));
                for (int i = 0; i < count && !r.failed(); ++i) {
                    const double first = r.u16();
                    const double second = s.version >= 1410 ? r.u16() : 0;
                    t.push_back("a:5");
                    number(second, t);
                    number(first, t);
                    text(r, t);
                    text(r, t);
                    text(r, t);
                }
            } else if (kind == 0) {
                e.name = "onUpdateQuestTracker";
                number(s.version >= 1410 ? r.u16() : 0, t);
                number(r.u16(), t);
                if (s.version >= 1410)
                    text(r, t);
                else
                    t.push_back("s:");
                text(r, t);
                text(r, t);
            } else if (!r.failed()) {
                expected.skipped = true;
            }
            break;
        }
        case 0xCF:
            e.name = "onLootStats";
            item(r, s, t);
            text(r, t);
            break;
        case 0xD1: {
            e.name = "onKillTracker";
            text(r, t);
            outfit(r, s, t);
            const double count = r.u8();
            t.push_back(fmt::format("a:{}", count));
            for (int i = 0; i < count && !r.failed(); ++i)
                item(r, s, t);
            break;
        }
        default: {
            const double slot = r.u8();
            const double state = r.u8();
            number(slot, t);
            switch (int(state)) {
                case 0:
                    e.name = "onPreyLocked";
                    number(r.u8(), t);
                    tail(r, s, t);
                    break;
                case 1:
                    e.name = "onPreyInactive";
                    tail(r, s, t);
                    break;
                case 2: {
                    e.name = "onPreyActive";
                    text(r, t);
                    outfit(r, s, t);
                    number(r.u8(), t);
                    number(r.u16(), t);
                    number(r.u8(), t);
                    number(r.u16(), t);
                    Tokens rest;
                    tail(r, s, rest);
                    t.push_back(rest[0]);
                    number(0, t);
                    t.push_back(rest[1]);
                    break;
                }
                case 3:
                    e.name = "onPreySelection";
                    monsters(r, s, t);
                    tail(r, s, t);
                    break;
                case 4: {
                    e.name = "onPreySelectionChangeMonster";
                    const double bonusType = r.u8();
                    const double bonusValue = r.u16();
                    const double bonusGrade = r.u8();
                    monsters(r, s, t);
                    number(bonusType, t);
                    number(bonusValue, t);
                    number(bonusGrade, t);
                    tail(r, s, t);
                    break;
                }
                case 5:
                    e.name = "onPreyListSelection";
                    races(r, t);
                    tail(r, s, t);
                    break;
                case 6:
                    e.name = "onPreyWildcardSelection";
                    r.u8();
                    r.u16();
                    r.u8();
                    races(r, t);
                    tail(r, s, t);
                    break;
                default:
                    if (!r.failed())
                        expected.skipped = true;
                    break;
            }
            break;
        }
    }
    if (expected.skipped)
        r.skipRest(body.size());
    expected.failed = r.failed();
    expected.error = r.isShort() ? std::optional<std::string>("InputMessage eof reached") : r.error();
    expected.size = r.read();
    if (!expected.failed && !expected.skipped)
        expected.events.push_back(std::move(e));
    return expected;
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    g_things.init();
    testsupport::TypeBuilder(ThingCategoryCreature, kLastLook);
    testsupport::TypeBuilder(ThingCategoryItem, kPlainItem);
    testsupport::TypeBuilder(ThingCategoryItem, kStackableItem).attr(ThingAttrStackable);
    fuzz::values::recordGameEvents(s_events);
    g_lua.bindGlobalFunction("noteItem", [](const ItemPtr& item) {
        Tokens& tokens = s_events.back().tokens;
        if (!item) {
            tokens.push_back("i:none");
            return;
        }
        tokens.push_back(fmt::format("i:{}", item->getId()));
        if (item->isStackable())
            tokens.push_back(fmt::format("c:{}", item->getCount()));
    });
    g_lua.runBuffer("flattenObject = noteItem", "fuzz setup");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    Session session;
    session.version = g_game.getClientVersion();
    session.wideLooks = g_game.getFeature(Crv::kFeatureLooktypeU16);
    session.addons = g_game.getFeature(Crv::kFeaturePlayerAddons);
    session.mounts = g_game.getFeature(Crv::kFeaturePlayerMounts);
    session.wideCounts = g_game.getFeature(Crv::kFeatureCountU16);
    session.creatureTypes = g_things.getThingTypeCount(ThingCategoryCreature);
    session.itemTypes = g_things.getThingTypeCount(ThingCategoryItem);
    fuzz::check(session.creatureTypes == kLastLook + 1u && session.itemTypes == kStackableItem + 1u,
                "the loaded types are not those the decoding assumes");
    const uint8_t opcode = kOpcodes[data[2] % std::size(kOpcodes)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const Expected expected = decode(opcode, body, session);

    const auto protocol = std::make_shared<ProtocolGame>();
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    const std::optional<std::string> error = fuzz::runRow(opcode, *protocol, msg, body.size());
    fuzz::checkRowRead(error, expected.failed, *msg, expected.size, s_events, expected.events);
    if (error)
        fuzz::check(error == expected.error, "a message failed for another reason than the decoding's");

    // Through the dispatcher, with the time left of a slot behind it.
    std::string bytes(expected.failed ? body : body.substr(0, expected.size));
    if (!expected.failed)
        bytes += kSentinel;
    fuzz::readOpcodeThroughDispatcher(*protocol, opcode, bytes, expected.failed, s_events);
    if (!expected.failed) {
        Events events = expected.events;
        if (!expected.skipped)
            events.push_back({"onPreyTimeLeft", {numberToken(5), numberToken(0x1234)}});
        fuzz::check(s_events == events, "the dispatched message raised other events");
    }
    return 0;
}
