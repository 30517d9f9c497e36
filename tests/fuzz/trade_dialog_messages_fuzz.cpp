// The trade and dialog messages of the game protocol: the NPC shop and its
// closing, the NPC chat window, the two offers of a player trade and its
// closing, the modal dialog and the text and list editors. The first byte
// picks a client version, the second switches the features these messages
// read; the rest is a run of frames, each an opcode selector, a u16 length
// and that many bytes of one message, read as the dispatcher's table reads
// it. Whatever the bytes hold, a parser either fails with the readers' own
// error and raises no event, or raises exactly its one event, and the
// oracle walks the message field by field at its own offsets: every number
// and text the event passes equals the one at its place on the wire (an
// untradable price as 0, the default buttons in the version's order, a
// partner's name formatted), every item is the id and count or sub-type of
// its own layout, and the fields walked end exactly where the parser
// stopped reading.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "core/stdext/string.h"
#include "fuzz_check.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

constexpr uint16_t kVersions[] = {860, 899, 900, 970, 971, 1009, 1010, 1098, 1280, 1281, 1412};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeatureNpcNameOnTrade,     Crv::kFeatureWriterDate,   Crv::kFeatureItemShaders,
    Crv::kFeatureFormatCreatureName, Crv::kFeatureThingMarks,   Crv::kFeatureCountU16,
    Crv::kFeatureItemAnimationPhase, Crv::kFeatureItemTooltips,
};
constexpr size_t kHeaderBytes = 2;
constexpr uint8_t kOpcodes[] = {0x1C, 0x7A, 0x7C, 0x7D, 0x7E, 0x7F, 0x96, 0x97, 0xFA};
constexpr uint16_t kItemIds[] = {101, 102, 103, 107};
constexpr uint32_t kNoPrice = 0xFFFFFFFF;

// One event: its name, its values flattened (see kFlattening), a text as
// kTextMark, and the texts among them in turn.
using Event = fuzz::values::SplitEvent;
std::vector<Event> s_events;
// Stands among the values for the next of the event's texts.
constexpr double kTextMark = -2;

// Numbers as they are, texts as a mark with the text kept aside, booleans
// as 0 or 1, items as their id and count or sub-type, a list as its length
// and then its elements, a record as its fields in key order.
constexpr std::string_view kFlattening = R"lua(
local function flatten(value)
    local kind = type(value)
    if kind == 'number' then noteNumber(value)
    elseif kind == 'string' then
        noteNumber(-2)
        noteText(value)
    elseif kind == 'boolean' then noteNumber(value and 1 or 0)
    elseif kind == 'userdata' then
        noteNumber(itemId(value))
        noteNumber(itemCount(value))
    elseif kind == 'table' then
        if #value > 0 or next(value) == nil then
            noteNumber(#value)
            for _, each in ipairs(value) do flatten(each) end
        else
            local keys = {}
            for key in pairs(value) do keys[#keys + 1] = key end
            table.sort(keys)
            for _, key in ipairs(keys) do flatten(value[key]) end
        end
    else noteNumber(-1) end
end
)lua";

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    fuzz::values::bindSplitNotes(s_events);
    g_lua.bindGlobalFunction("itemId", [](const std::shared_ptr<LuaObject>& object) -> double {
        const auto item = std::dynamic_pointer_cast<Item>(object);
        return item ? double(item->getId()) : -1;
    });
    g_lua.bindGlobalFunction("itemCount", [](const std::shared_ptr<LuaObject>& object) -> double {
        const auto item = std::dynamic_pointer_cast<Item>(object);
        return item ? double(item->getCountOrSubType()) : -1;
    });
    fuzz::values::recordOnEvents(kFlattening);
    using testsupport::TypeBuilder;
    g_things.init();
    TypeBuilder(ThingCategoryItem, kItemIds[0]);
    TypeBuilder(ThingCategoryItem, kItemIds[1]).attr(ThingAttrStackable);
    TypeBuilder(ThingCategoryItem, kItemIds[2]).attr(ThingAttrFluidContainer);
    TypeBuilder(ThingCategoryItem, kItemIds[3]).attr(ThingAttrSplash).type()->setAnimationPhasesCount(2);
}

bool known(uint32_t id)
{
    for (const uint16_t each : kItemIds) {
        if (id == each)
            return true;
    }
    return false;
}

bool feature(Crv::GameFeature f)
{
    return g_game.getFeature(f);
}

// The message's own bytes, walked field by field by the oracle; a read past
// them fails.
class Wire
{
public:
    explicit Wire(std::string_view bytes) : m_cursor(bytes) {}

    uint32_t u8() { return checked(m_cursor.u8()); }
    uint32_t u16() { return checked(m_cursor.u16()); }
    uint32_t u32() { return checked(m_cursor.u32()); }
    std::string text()
    {
        const size_t length = u16();
        std::string value = m_cursor.bytes(length);
        fuzz::check(!m_cursor.isShort(), "an event accounts for a text past the message");
        return value;
    }

    // A whole item of the loaded types: its id and its count or sub-type
    // (0 where the type carries none).
    std::pair<uint32_t, uint32_t> item()
    {
        const uint32_t id = u16();
        fuzz::check(known(id), "an item of no loaded type read without error");
        if (g_game.getClientVersion() <= 1280 && feature(Crv::kFeatureThingMarks))
            u8();
        uint32_t count = 0;
        if (id == kItemIds[1] || id == kItemIds[2] || id == kItemIds[3])
            count = feature(Crv::kFeatureCountU16) ? u16() : u8();
        if (id == kItemIds[3] && feature(Crv::kFeatureItemAnimationPhase))
            u8();
        if (feature(Crv::kFeatureItemShaders))
            text();
        if (feature(Crv::kFeatureItemTooltips))
            text();
        return {id, count};
    }

    // Every byte the parser read is accounted for, and no more.
    void end(size_t read, std::string_view what) const { fuzz::check(m_cursor.at() == read, what); }

private:
    uint32_t checked(uint32_t value) const
    {
        fuzz::check(!m_cursor.isShort(), "an event accounts for bytes past the message");
        return value;
    }

    fuzz::ByteCursor m_cursor;
};

// The flattened values in turn.
struct Values
{
    const Event& event;
    size_t next = 0;
    size_t nextText = 0;

    double take()
    {
        fuzz::check(next < event.numbers.size(), "an event with fewer values than its message");
        const double value = event.numbers[next++];
        fuzz::check(value != kTextMark, "a text where the message has a number");
        return value;
    }
    void expect(double value, std::string_view what) { fuzz::check(take() == value, what); }
    void expectText(const std::string& text, std::string_view what)
    {
        fuzz::check(next < event.numbers.size() && event.numbers[next] == kTextMark,
                    "a number where the message has a text");
        ++next;
        fuzz::check(nextText < event.texts.size(), "an event with fewer texts than its message");
        fuzz::check(event.texts[nextText++] == text, what);
    }
    void expectItem(std::pair<uint32_t, uint32_t> item, std::string_view what)
    {
        expect(item.first, what);
        expect(item.second, what);
    }
    void end() const
    {
        fuzz::check(next == event.numbers.size() && nextText == event.texts.size(),
                    "an event with more values than its message");
    }
};

void checkShop(Wire wire, Values values, size_t read)
{
    if (feature(Crv::kFeatureNpcNameOnTrade))
        wire.text();
    if (g_game.getClientVersion() > 1280) {
        wire.u16();
        wire.text();
    }
    const uint32_t count = g_game.getClientVersion() >= 900 ? wire.u16() : wire.u8();
    values.expect(count, "a shop list of another length than its count");
    for (uint32_t i = 0; i < count; ++i) {
        values.expect(5, "a shop entry of another shape");
        // An id of no loaded type makes an entry of item 0 with the byte.
        const uint32_t id = wire.u16();
        values.expectItem({known(id) ? id : 0, wire.u8()}, "a shop item of another id or count");
        values.expectText(wire.text(), "a shop name changed");
        values.expect(wire.u32(), "a weight changed");
        for (int price = 0; price < 2; ++price) {
            const uint32_t onWire = wire.u32();
            values.expect(onWire == kNoPrice ? 0 : onWire, "a price not passed as the shop rule says");
        }
    }
    values.end();
    wire.end(read, "the shop read other bytes than it holds");
}

void checkChatWindow(Wire wire, Values values, size_t read)
{
    fuzz::check(wire.u8() == 0, "a closing chat window opened");
    std::vector<uint32_t> npcs(wire.u8());
    for (uint32_t& id : npcs)
        id = wire.u32();
    // Keys in order: buttons, then npcIds; a button is its id, then its text.
    const uint32_t buttons = wire.u8();
    values.expect(buttons, "a button list of another length than its count");
    for (uint32_t i = 0; i < buttons; ++i) {
        values.expect(wire.u8(), "a button id changed");
        values.expectText(wire.text(), "a button text changed");
    }
    values.expect(double(npcs.size()), "an NPC list of another length than its count");
    for (const uint32_t id : npcs)
        values.expect(id, "an NPC id changed");
    values.end();
    wire.end(read, "the chat window read other bytes than it holds");
}

// The partner's name, formatted where the session formats creature names.
std::string formattedName(std::string name)
{
    if (!feature(Crv::kFeatureFormatCreatureName))
        return name;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == 0 || name[i - 1] == ' ')
            name[i] = stdext::to_upper(name[i]);
    }
    return name;
}

void checkOffer(Wire wire, Values values, size_t read)
{
    values.expectText(formattedName(wire.text()), "a partner's name changed");
    const uint32_t count = wire.u8();
    values.expect(count, "an offer of another length than its count");
    for (uint32_t i = 0; i < count; ++i)
        values.expectItem(wire.item(), "an offered item changed");
    values.end();
    wire.end(read, "an offer read other bytes than its items hold");
}

void checkEditText(Wire wire, Values values, size_t read)
{
    const uint16_t version = g_game.getClientVersion();
    values.expect(wire.u32(), "a window id changed");
    const bool wholeItem = version > 1009 || feature(Crv::kFeatureItemShaders);
    values.expect(wholeItem ? wire.item().first : wire.u16(), "an item id changed");
    values.expect(wire.u16(), "a maximum length changed");
    values.expectText(wire.text(), "a text changed");
    values.expectText(wire.text(), "a writer changed");
    if (version > 1280)
        wire.u8();
    values.expectText(feature(Crv::kFeatureWriterDate) ? wire.text() : std::string(), "a date changed");
    values.end();
    wire.end(read, "the text editor read other bytes than it holds");
}

void checkEditList(Wire wire, Values values, size_t read)
{
    const uint32_t listId = wire.u8();
    values.expect(wire.u32(), "a window id changed");
    values.expect(listId, "a list byte changed");
    values.expectText(wire.text(), "a list text changed");
    values.end();
    wire.end(read, "the list editor read other bytes than it holds");
}

struct DialogEntry
{
    std::string text;
    uint32_t id;
};

// Each entry is its text and then its id on the wire.
std::vector<DialogEntry> readDialogEntries(Wire& wire)
{
    std::vector<DialogEntry> entries(wire.u8());
    for (DialogEntry& entry : entries) {
        entry.text = wire.text();
        entry.id = wire.u8();
    }
    return entries;
}

// The event passes each entry as its id and then its text, in wire order.
void expectDialogEntries(Values& values, const std::vector<DialogEntry>& entries)
{
    values.expect(double(entries.size()), "a dialog list of another length than its count");
    for (const DialogEntry& entry : entries) {
        values.expect(2, "a dialog entry of another shape");
        values.expect(entry.id, "an entry id changed");
        values.expectText(entry.text, "an entry text changed");
    }
}

void checkModalDialog(Wire wire, Values values, size_t read)
{
    const uint32_t dialogId = wire.u32();
    const std::string title = wire.text();
    const std::string message = wire.text();
    const auto buttons = readDialogEntries(wire);
    const auto choices = readDialogEntries(wire);
    const uint32_t firstByte = wire.u8();
    const uint32_t secondByte = wire.u8();
    const bool priority = wire.u8() != 0;
    wire.end(read, "the dialog read other bytes than it holds");
    const bool swapped = g_game.getClientVersion() > 970;
    values.expect(dialogId, "a dialog id changed");
    values.expectText(title, "a dialog title changed");
    values.expectText(message, "a dialog message changed");
    expectDialogEntries(values, buttons);
    values.expect(swapped ? secondByte : firstByte, "the first default button from the wrong byte");
    values.expect(swapped ? firstByte : secondByte, "the second default button from the wrong byte");
    expectDialogEntries(values, choices);
    values.expect(priority ? 1 : 0, "a priority changed");
    values.end();
}

const char* eventOf(uint8_t opcode, std::string_view body)
{
    switch (opcode) {
        case 0x1C:
            return Wire{body}.u8() != 0 ? "onNpcChatWindowClose" : "onNpcChatWindow";
        case 0x7A:
            return "onOpenNpcTrade";
        case 0x7C:
            return "onCloseNpcTrade";
        case 0x7D:
            return "onOwnTrade";
        case 0x7E:
            return "onCounterTrade";
        case 0x7F:
            return "onCloseTrade";
        case 0x96:
            return "onEditText";
        case 0x97:
            return "onEditList";
        default:
            return "onModalDialog";
    }
}

// The one event of a message read without error, against its bytes.
void checkEvent(uint8_t opcode, std::string_view body, size_t read)
{
    fuzz::check(s_events.size() == 1, "a message read without error raised other than one event");
    const Event& event = s_events.front();
    fuzz::check(event.name == eventOf(opcode, body), "a message raised another event");
    const Wire wire{body};
    const Values values{event};
    switch (opcode) {
        case 0x1C:
            if (Wire{body}.u8() != 0) {
                values.end();
                fuzz::check(read == 1, "the closed chat window read other bytes than its byte");
            } else {
                checkChatWindow(wire, values, read);
            }
            return;
        case 0x7A:
            checkShop(wire, values, read);
            return;
        case 0x7D:
        case 0x7E:
            checkOffer(wire, values, read);
            return;
        case 0x96:
            checkEditText(wire, values, read);
            return;
        case 0x97:
            checkEditList(wire, values, read);
            return;
        case 0xFA:
            checkModalDialog(wire, values, read);
            return;
        default:
            values.end();
            fuzz::check(read == 0, "a closing read bytes");
    }
}

void readFrame(ProtocolGame& protocol, uint8_t opcode, std::string_view body)
{
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(body);
    bool failed = false;
    try {
        gameopcodes::selectVariant(opcode, g_game)->handler(protocol, msg);
    } catch (const stdext::exception&) {
        failed = true;
    } catch (...) {
        fuzz::fail("a parser threw something other than its read error");
    }
    const int read = msg->getReadSize();
    fuzz::check(read >= 0 && size_t(read) <= body.size(), "read past the message");
    if (failed)
        fuzz::check(s_events.empty(), "a failed message raised an event");
    else
        checkEvent(opcode, body.substr(0, size_t(read)), size_t(read));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    const auto player = std::make_shared<LocalPlayer>();
    g_game.setLocalPlayer(player);
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    std::string_view rest(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    constexpr size_t kFrameHeader = 3;
    while (rest.size() >= kFrameHeader) {
        const uint8_t opcode = kOpcodes[uint8_t(rest[0]) % std::size(kOpcodes)];
        const size_t length = std::min(size_t(uint8_t(rest[1]) | (uint8_t(rest[2]) << 8)), rest.size() - kFrameHeader);
        readFrame(*protocol, opcode, rest.substr(kFrameHeader, length));
        rest.remove_prefix(kFrameHeader + length);
    }
    g_game.setLocalPlayer(nullptr);
    g_game.setClientVersion(0);
    return 0;
}
