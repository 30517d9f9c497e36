// The trade and dialog messages of the game protocol: the NPC shop and its
// closing, the NPC chat window, the two offers of a player trade and its
// closing, the modal dialog and the text and list editors. The first byte
// picks a client version, the second switches the features these messages
// read; the rest is a run of frames, each an opcode selector, a u16 length
// and that many bytes of one message, read as the dispatcher's table reads
// it. Whatever the bytes hold, a parser either fails with the readers' own
// error and raises no event, or raises exactly its one event, whose values
// account for every byte it read: the lengths of its texts, the counts of
// its lists and the gated fields of the version and features, with the
// numbers it passes on equal to those on the wire (an untradable price as
// 0, the default buttons in the version's order).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/application.h"
#include "fuzz_check.h"
#include "game/protocol/protocol_game.h"
#include "game/protocol/protocol_game_opcodes.h"
#include "game/protocol/session_features.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kVersions[] = {860, 899, 900, 970, 971, 1009, 1010, 1098, 1281, 1412};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeatureNpcNameOnTrade,     Crv::kFeatureWriterDate,   Crv::kFeatureItemShaders,
    Crv::kFeatureFormatCreatureName, Crv::kFeatureThingMarks,   Crv::kFeatureCountU16,
    Crv::kFeatureItemAnimationPhase, Crv::kFeatureItemTooltips,
};
constexpr size_t kHeaderBytes = 2;
constexpr uint8_t kOpcodes[] = {0x1C, 0x7A, 0x7C, 0x7D, 0x7E, 0x7F, 0x96, 0x97, 0xFA};
constexpr uint16_t kItemIds[] = {101, 102, 103, 107};
constexpr uint32_t kNoPrice = 0xFFFFFFFF;

// One event: its name and its values flattened (see kFlattenLua).
struct Event
{
    std::string name;
    std::vector<double> values;
};
std::vector<Event> s_events;

// Numbers as they are, texts as their lengths, booleans as 0 or 1, items
// as their ids, a list as its length and then its elements, a record as
// its fields in key order.
constexpr std::string_view kFlattenLua = R"lua(
local function flatten(value, out)
    local kind = type(value)
    if kind == 'number' then out[#out + 1] = value
    elseif kind == 'string' then out[#out + 1] = #value
    elseif kind == 'boolean' then out[#out + 1] = value and 1 or 0
    elseif kind == 'userdata' then out[#out + 1] = itemId(value)
    elseif kind == 'table' then
        if #value > 0 or next(value) == nil then
            out[#out + 1] = #value
            for _, each in ipairs(value) do flatten(each, out) end
        else
            local keys = {}
            for key in pairs(value) do keys[#keys + 1] = key end
            table.sort(keys)
            for _, key in ipairs(keys) do flatten(value[key], out) end
        end
    else out[#out + 1] = -1 end
end
g_game = setmetatable({}, {__index = function(_, key)
    if key:sub(1, 2) ~= 'on' then return nil end
    return function(...)
        local out = {}
        for i = 1, select('#', ...) do flatten((select(i, ...)), out) end
        noteEvent(key, out)
    end
end})
)lua";

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    g_lua.bindGlobalFunction("noteEvent", [](const std::string& name, const std::vector<double>& values) {
        s_events.push_back({name, values});
    });
    g_lua.bindGlobalFunction("itemId", [](const std::shared_ptr<LuaObject>& object) -> double {
        const auto item = std::dynamic_pointer_cast<Item>(object);
        return item ? double(item->getId()) : -1;
    });
    g_lua.runBuffer(std::string(kFlattenLua), "fuzz setup");
    g_gameConfig.setLastSupportedVersion(1600);
    using testsupport::TypeBuilder;
    g_things.init();
    TypeBuilder(ThingCategoryItem, kItemIds[0]);
    TypeBuilder(ThingCategoryItem, kItemIds[1]).attr(ThingAttrStackable);
    TypeBuilder(ThingCategoryItem, kItemIds[2]).attr(ThingAttrFluidContainer);
    TypeBuilder(ThingCategoryItem, kItemIds[3]).attr(ThingAttrSplash).type()->setAnimationPhasesCount(2);
}

bool known(double id)
{
    for (const uint16_t each : kItemIds) {
        if (id == each)
            return true;
    }
    return false;
}

// The message's own bytes, read by the oracle; a read past them fails.
struct Wire
{
    std::string_view bytes;

    uint32_t at(size_t offset, int width) const
    {
        fuzz::check(offset + size_t(width) <= bytes.size(), "an event accounts for bytes past the message");
        uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | uint8_t(bytes[offset + size_t(i)]);
        return value;
    }
};

// The flattened values in turn.
struct Values
{
    const std::vector<double>& list;
    size_t next = 0;

    double take()
    {
        fuzz::check(next < list.size(), "an event with fewer values than its message");
        return list[next++];
    }
    void expect(double value, std::string_view what) { fuzz::check(take() == value, what); }
    void end() const { fuzz::check(next == list.size(), "an event with more values than its message"); }
};

bool feature(Crv::GameFeature f)
{
    return g_game.getFeature(f);
}

size_t checkShop(const Wire& wire, Values values)
{
    const uint16_t version = g_game.getClientVersion();
    size_t at = 0;
    if (feature(Crv::kFeatureNpcNameOnTrade))
        at += 2 + wire.at(at, 2);
    if (version > 1280)
        at += 2 + 2 + wire.at(at + 2, 2);
    const int countWidth = version >= 900 ? 2 : 1;
    const uint32_t count = wire.at(at, countWidth);
    at += size_t(countWidth);
    values.expect(count, "a shop list of another length than its count");
    for (uint32_t i = 0; i < count; ++i) {
        values.expect(5, "a shop entry of another shape");
        const uint16_t wireId = uint16_t(wire.at(at, 2));
        values.expect(known(wireId) ? wireId : 0, "a shop item of another id");
        const uint32_t nameLength = wire.at(at + 3, 2);
        values.expect(nameLength, "a shop name of another length");
        at += 5 + nameLength;
        values.expect(wire.at(at, 4), "a weight changed");
        for (int price = 1; price <= 2; ++price) {
            const uint32_t onWire = wire.at(at + size_t(4 * price), 4);
            values.expect(onWire == kNoPrice ? 0 : onWire, "a price not passed as the shop rule says");
        }
        at += 12;
    }
    values.end();
    return at;
}

size_t checkChatWindow(const Wire& wire, Values values)
{
    fuzz::check(wire.at(0, 1) == 0, "a closing chat window opened");
    // Keys in order: buttons, then npcIds.
    const double buttons = values.take();
    size_t accounted = 3;
    for (double i = 0; i < buttons; ++i) {
        const double id = values.take();
        fuzz::check(id >= 0 && id <= 255, "a button id wider than its byte");
        accounted += 3 + size_t(values.take());
    }
    const double npcs = values.take();
    for (double i = 0; i < npcs; ++i)
        values.take();
    values.end();
    fuzz::check(wire.at(1, 1) == npcs, "an NPC list of another length than its count");
    return accounted + 4 * size_t(npcs);
}

// The items' own sizes vary: the offer accounts for at least its name, its
// count and each item's id.
void checkOffer(const Wire& wire, Values values, size_t read)
{
    const uint32_t nameLength = wire.at(0, 2);
    values.expect(nameLength, "a partner's name of another length");
    const double count = values.take();
    fuzz::check(wire.at(2 + nameLength, 1) == count, "an offer of another length than its count");
    for (double i = 0; i < count; ++i) {
        const double id = values.take();
        fuzz::check(known(id), "an offered item of no loaded type");
        if (i == 0)
            fuzz::check(id == wire.at(3 + nameLength, 2), "an offer whose first item is not the one on the wire");
    }
    values.end();
    fuzz::check(read >= 3 + nameLength + 2 * size_t(count), "an offer read fewer bytes than it holds");
}

void checkEditText(const Wire& wire, Values values, size_t read)
{
    const uint16_t version = g_game.getClientVersion();
    values.expect(wire.at(0, 4), "a window id changed");
    const double itemId = values.take();
    const bool wholeItem = version > 1009 || feature(Crv::kFeatureItemShaders);
    fuzz::check(itemId == wire.at(4, 2), "an item id changed");
    if (wholeItem)
        fuzz::check(known(itemId), "an edited item of no loaded type");
    const double maxLength = values.take();
    const size_t textLength = size_t(values.take());
    const size_t writerLength = size_t(values.take());
    const size_t dateLength = size_t(values.take());
    values.end();
    const bool dated = feature(Crv::kFeatureWriterDate);
    fuzz::check(dated || dateLength == 0, "a date without the feature");
    const size_t tail = 2 + 2 + textLength + 2 + writerLength + (version > 1280 ? 1 : 0) + (dated ? 2 + dateLength : 0);
    fuzz::check(read >= 6 + tail, "the editor read fewer bytes than it holds");
    const size_t itemEnd = read - tail;
    fuzz::check(wholeItem ? itemEnd >= 6 : itemEnd == 6, "the item took other bytes than its layout");
    fuzz::check(maxLength == wire.at(itemEnd, 2), "a maximum length changed");
    fuzz::check(textLength == wire.at(itemEnd + 2, 2), "a text of another length");
}

size_t checkEditList(const Wire& wire, Values values)
{
    values.expect(wire.at(1, 4), "a window id changed");
    values.expect(wire.at(0, 1), "a list byte changed");
    const size_t textLength = size_t(values.take());
    values.end();
    return 7 + textLength;
}

size_t checkDialogEntries(Values& values, size_t& accounted)
{
    const double count = values.take();
    for (double i = 0; i < count; ++i) {
        values.expect(2, "a dialog entry of another shape");
        const double id = values.take();
        fuzz::check(id >= 0 && id <= 255, "an entry id wider than its byte");
        accounted += 3 + size_t(values.take());
    }
    return size_t(count);
}

size_t checkModalDialog(const Wire& wire, Values values, size_t read)
{
    values.expect(wire.at(0, 4), "a dialog id changed");
    size_t accounted = 4 + 2 + size_t(values.take()) + 2 + size_t(values.take()) + 1;
    checkDialogEntries(values, accounted);
    const double first = values.take();
    const double second = values.take();
    accounted += 1;
    checkDialogEntries(values, accounted);
    const double priority = values.take();
    values.end();
    accounted += 3;
    fuzz::check(read == accounted, "the dialog read other bytes than it holds");
    const bool swapped = g_game.getClientVersion() > 970;
    fuzz::check(first == wire.at(read - (swapped ? 2 : 3), 1), "the first default button from the wrong byte");
    fuzz::check(second == wire.at(read - (swapped ? 3 : 2), 1), "the second default button from the wrong byte");
    fuzz::check(priority == (wire.at(read - 1, 1) != 0 ? 1 : 0), "a priority changed");
    return accounted;
}

const char* eventOf(uint8_t opcode, const Wire& wire)
{
    switch (opcode) {
        case 0x1C:
            return wire.at(0, 1) != 0 ? "onNpcChatWindowClose" : "onNpcChatWindow";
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
void checkEvent(uint8_t opcode, const Wire& wire, size_t read)
{
    fuzz::check(s_events.size() == 1, "a message read without error raised other than one event");
    const Event& event = s_events.front();
    fuzz::check(event.name == eventOf(opcode, wire), "a message raised another event");
    Values values{event.values};
    switch (opcode) {
        case 0x1C:
            fuzz::check(read == (wire.at(0, 1) != 0 ? 1 : checkChatWindow(wire, values)),
                        "the chat window read other bytes than it holds");
            return;
        case 0x7A:
            fuzz::check(read == checkShop(wire, values), "the shop read other bytes than it holds");
            return;
        case 0x7D:
        case 0x7E:
            checkOffer(wire, values, read);
            return;
        case 0x96:
            checkEditText(wire, values, read);
            return;
        case 0x97:
            fuzz::check(read == checkEditList(wire, values), "the list editor read other bytes than it holds");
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
        checkEvent(opcode, Wire{body.substr(0, size_t(read))}, size_t(read));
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
