// The imbuing window and the imbuement tracker of the game protocol. The
// first byte picks the client version (both sides of the window's layout
// change), the second the message; the rest is its body. Each input is
// decoded a second time from its bytes alone, into the values its event must
// carry: a message either fails (cut short, or naming an item the client
// cannot resolve), raising nothing, or reads exactly the bytes of that
// decoding and raises exactly its event (tables compared key by key, in
// sorted key order; items by id and count). A window of an unknown type
// raises nothing and leaves none of its bytes to be read as messages. The
// item types are 100 to 107, the odd ones classified; the ids below them
// lie inside the item table without a type of their own.
//
// The same message is then read through the dispatcher: failed, it leaves a
// single "packet.log" entry naming its opcode and raises nothing; read
// whole, it raises its event again.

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
using fuzz::values::table;
using fuzz::values::text;
using fuzz::values::Value;

constexpr uint16_t kVersions[] = {860, 1098, 1412, 1509, 1510, 1600};
constexpr uint16_t kFirstTieredVersion = 1510;
constexpr uint8_t kWindow = 0xEB;
constexpr uint8_t kTracker = 0x5D;
constexpr uint8_t kOpcodes[] = {kWindow, kTracker};
constexpr size_t kHeaderBytes = 2;
constexpr uint16_t kFirstType = 100;
constexpr uint16_t kLastType = 107;

stdext::ManualTimeSource s_time{int64_t(10'000'000) * 1000};

Events s_events;

// An item as Item::create makes it: an id outside the item table is 0.
Value item(uint16_t id, uint16_t count)
{
    return fuzz::values::item(id > kLastType ? 0 : id, count);
}

// What the message must do: fail with a text, or read `size` bytes and
// raise the events.
struct Expected
{
    Events events;
    std::optional<std::string> failure;
    size_t size = 0;
};

bool isKnownType(uint16_t id)
{
    return id >= kFirstType && id <= kLastType;
}

bool isClassified(uint16_t id)
{
    return isKnownType(id) && id % 2 == 1;
}

class Decoder
{
public:
    Decoder(std::string_view body, uint16_t version) : m_cursor(body), m_tiered(version >= kFirstTieredVersion) {}

    Expected decode(uint8_t opcode)
    {
        Expected expected;
        const Events events = opcode == kWindow ? window(expected) : tracker(expected);
        if (m_cursor.isShort())
            expected.failure = "InputMessage eof reached";
        if (!expected.failure)
            expected.events = events;
        if (!m_unknownType)
            expected.size = m_cursor.at();
        return expected;
    }

    // An unknown window type consumes the rest of the body.
    bool unknownType() const { return m_unknownType; }

private:
    Value imbuement()
    {
        std::map<std::string, Value> fields;
        fields["id"] = num(m_cursor.u32());
        fields["name"] = text(m_cursor.string());
        fields["description"] = text(m_cursor.string());
        if (m_tiered) {
            static const char* const names[] = {"Basic", "Intricate", "Powerful"};
            const uint8_t tier = m_cursor.u8();
            fields["group"] = text(tier < 3 ? names[tier] : "Unknown");
        } else {
            fields["group"] = text(m_cursor.string());
        }
        fields["imageId"] = num(m_cursor.u16());
        fields["duration"] = num(m_cursor.u32());
        fields["premiumOnly"] = boolean(!m_tiered && m_cursor.u8() != 0);
        const uint8_t count = m_cursor.u8();
        std::vector<Value> sources;
        for (int i = 0; i < count && !m_cursor.isShort(); ++i) {
            const uint16_t id = m_cursor.u16();
            std::string description = m_cursor.string();
            sources.push_back(record({{"item", item(id, m_cursor.u16())}, {"description", text(description)}}));
        }
        fields["sources"] = list(sources);
        fields["cost"] = num(m_cursor.u32());
        fields["successRate"] = num(m_tiered ? 100 : m_cursor.u8());
        fields["protectionCost"] = num(m_tiered ? 0 : m_cursor.u32());
        return record(std::move(fields));
    }

    Value imbuements(size_t count)
    {
        std::vector<Value> values;
        for (size_t i = 0; i < count && !m_cursor.isShort(); ++i)
            values.push_back(imbuement());
        return list(values);
    }

    Value neededItems()
    {
        const uint32_t count = m_cursor.u32();
        std::vector<Value> items;
        for (uint32_t i = 0; i < count && !m_cursor.isShort(); ++i) {
            const uint16_t id = m_cursor.u16();
            items.push_back(item(id, m_cursor.u16()));
        }
        return list(items);
    }

    Events window(Expected& expected)
    {
        uint16_t itemId = 0;
        if (m_tiered) {
            const uint8_t type = m_cursor.u8();
            if (type == 0) {
                m_cursor.u8();
                const double first = m_cursor.u16();
                return {event("onOpenImbuementWindow", {num(first), num(m_cursor.u32())})};
            }
            if (type == 2) {
                m_cursor.u8(), m_cursor.u8(), m_cursor.u8();
                const Value listed = imbuements(m_cursor.u16());
                return {event("onImbuementScroll", {listed, neededItems()})};
            }
            if (type != 1) {
                m_unknownType = !m_cursor.isShort();
                return {};
            }
            m_cursor.u8();
            itemId = m_cursor.u16();
            if (m_cursor.isShort())
                return {};
            if (!isKnownType(itemId)) {
                expected.failure = fmt::format(
                    "ProtocolGame::parseImbuementWindow: unable to resolve thing type for item id {}", itemId);
                return {};
            }
        } else {
            itemId = m_cursor.u16();
        }
        const double tier = isClassified(itemId) ? m_cursor.u8() : 0;
        const uint8_t slotCount = m_cursor.u8();
        std::map<double, Value> slots;
        for (int i = 0; i < slotCount && !m_cursor.isShort(); ++i) {
            if (m_cursor.u8() != 1)
                continue;
            const Value filled = imbuement();
            const double first = m_cursor.u32();
            slots[i] = list({filled, num(first), num(m_cursor.u32())});
        }
        const Value available = imbuements(m_cursor.u16());
        return {event("onImbuementItem",
                      {num(itemId), num(tier), num(slotCount), table(std::move(slots)), available, neededItems()})};
    }

    Events tracker(Expected& expected)
    {
        const uint8_t count = m_cursor.u8();
        std::vector<Value> items;
        for (int i = 0; i < count && !m_cursor.isShort(); ++i) {
            const double slot = m_cursor.u8();
            const uint16_t id = m_cursor.u16();
            if (m_cursor.isShort())
                return {};
            if (id == 0 || id > kLastType) {
                expected.failure = fmt::format("ProtocolGame::getItem: unable to create item with invalid id {}", id);
                return {};
            }
            const uint8_t total = m_cursor.u8();
            std::map<double, Value> slots;
            for (int index = 0; index < total && !m_cursor.isShort(); ++index) {
                if (m_cursor.u8() == 0)
                    continue;
                std::map<std::string, Value> fields;
                fields["id"] = num(index);
                fields["name"] = text(m_cursor.string());
                fields["iconId"] = num(m_cursor.u16());
                fields["duration"] = num(m_cursor.u32());
                fields["state"] = boolean(m_cursor.u8() != 0);
                slots[index + 1] = record(std::move(fields));
            }
            items.push_back(record({{"slot", num(slot)},
                                    {"item", item(id, 0)},
                                    {"totalSlots", num(total)},
                                    {"slots", table(std::move(slots))}}));
        }
        return {event("onUpdateImbuementTracker", {list(items)})};
    }

    fuzz::ByteCursor m_cursor;
    bool m_tiered;
    bool m_unknownType = false;
};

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
    fuzz::values::recordGameEventsWithItems(s_events);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    const uint16_t version = kVersions[data[0] % std::size(kVersions)];
    fuzz::restartGameSession(version);
    const uint8_t opcode = kOpcodes[data[1] % std::size(kOpcodes)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    Decoder decoder(body, version);
    Expected expected = decoder.decode(opcode);
    if (decoder.unknownType())
        expected.size = body.size();

    const auto protocol = std::make_shared<ProtocolGame>();
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    const std::optional<std::string> error = fuzz::runRow(opcode, *protocol, msg, body.size());
    fuzz::checkRowRead(error, expected.failure.has_value(), *msg, expected.size, s_events, expected.events);
    if (error)
        fuzz::check(*error == *expected.failure, "a message failed for another reason than its bytes give");

    // Through the dispatcher: what follows a message read whole would be the
    // next opcode, so only its own bytes go in.
    fuzz::readOpcodeThroughDispatcher(*protocol, opcode, expected.failure ? body : body.substr(0, expected.size),
                                      expected.failure.has_value(), s_events);
    if (!expected.failure)
        fuzz::check(s_events == expected.events, "the dispatched message raised other events");
    s_events.clear();
    return 0;
}
