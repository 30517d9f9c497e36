// The VIP messages read through the dispatcher, checked against a decoder of
// their layouts written here. The first byte's low nibble picks a client
// version and its bits 4 and 5 the message (entry, status, logout or group
// list); the second byte switches features 35, 52 and 96. The rest is the
// message's body, cut to the length the layout gives it when longer, so the
// input is one whole message or one cut short. The session holds three
// entries beforehand, one of them past 31 bits.
//
// An "onOpcode" hook that declines every opcode notes each one the
// dispatcher reads, with the read position after it. The dispatcher reads
// exactly the one opcode either way: a handler that stopped short of the
// layout's end would leave the rest to be read as further opcodes.
//
// A whole message is read without a "packet.log" entry, its handler
// stopping exactly at the layout's end, and leaves the list the decoder
// predicts: an entry stored whole, a status set only on an id the list holds
// (a message for an id it does not hold is ignored as a whole: no entry, no
// event), the group list changing nothing; with exactly the one event the
// message raises, carrying the decoded values. A message cut short leaves
// exactly one entry naming where reading stopped, raises no VIP event and
// leaves the list as it was.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "event_text_oracle.h"
#include "fuzz_check.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kVersions[] = {860, 1098, 1281, 1340, 1412};
constexpr Crv::GameFeature kFeatures[] = {Crv::kFeatureVipStatus, Crv::kFeatureAdditionalVipInfo,
                                          Crv::kFeatureVipGroups};
constexpr uint8_t kOpcodes[] = {0xD2, 0xD3, 0xD4, 0xD4};
constexpr size_t kHeaderBytes = 2;
constexpr uint8_t kVersionBits = 0x0F;
constexpr int kOpcodeShift = 4;
constexpr uint8_t kOpcodeMask = 0x03;

using Vips = std::unordered_map<uint32_t, GameVipList::VipEntry>;

// The events raised, each as its name and its arguments described.
std::vector<std::string> s_events;
// The opcodes the dispatcher offered the hook, each with the bytes read by
// then; the position is taken from the message being read.
std::vector<std::pair<int, int>> s_opcodes;
const InputMessage* s_message = nullptr;

using fuzz::QuietProtocol;

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    g_lua.registerClass<QuietProtocol, ProtocolGame>();
    fuzz::noteGameEvents(s_events);
    g_lua.bindGlobalFunction("noteOpcode",
                             [](int opcode) { s_opcodes.emplace_back(opcode, s_message->getReadSize()); });
    g_lua.runBuffer(R"lua(
function noteOpcodeHook(self, opcode, msg)
    noteOpcode(opcode)
    return nil
end
)lua",
                    "fuzz setup");
}

// The values of an event as noteGameEvents describes them.
std::string described(uint32_t number)
{
    return std::to_string(number);
}

std::string described(bool flag)
{
    return flag ? "true" : "false";
}

std::string described(const std::string& text)
{
    return fuzz::describedArguments(text);
}

// A list of values already described, as a table keyed 1 to n.
std::string describedList(const std::vector<std::string>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += fmt::format("{}[{}]={}", i > 0 ? "," : "", i + 1, values[i]);
    return "{" + out + "}";
}

std::string described(const std::vector<uint8_t>& ids)
{
    std::vector<std::string> values;
    for (const uint8_t id : ids)
        values.push_back(described(uint32_t(id)));
    return describedList(values);
}

std::string describeEvent(std::string_view name, const std::vector<std::string>& arguments)
{
    std::string out;
    for (const auto& argument : arguments)
        out += (out.empty() ? "" : ", ") + argument;
    return std::string(name) + "(" + out + ")";
}

// Only the VIP events count: the game start raises its own.
bool isVipEvent(const std::string& event)
{
    return event.starts_with("onVip") || event.starts_with("onAddVip(");
}

// What one message does by its layout: the list it leaves, the event it
// raises with its arguments (none for an empty text) and the bytes it takes.
struct Prediction
{
    bool whole = false;
    size_t length = 0;
    Vips vips;
    std::string event;
};

Prediction predict(uint8_t opcode, std::string_view body, const Vips& before)
{
    fuzz::ByteCursor in(body);
    Prediction out;
    out.vips = before;
    const auto setStatus = [&](uint32_t id, uint32_t status) {
        const auto it = out.vips.find(id);
        if (it == out.vips.end())
            return;
        std::get<1>(it->second) = status;
        out.event =
            describeEvent("onVipStateChange", {described(id), described(status), described(std::get<5>(it->second))});
    };
    if (opcode == 0xD2) {
        const uint32_t id = in.u32();
        const std::string name = in.string();
        std::string description;
        uint32_t icon = 0;
        bool notify = false;
        if (g_game.getFeature(Crv::kFeatureAdditionalVipInfo)) {
            description = in.string();
            icon = in.u32();
            notify = in.u8() != 0;
        }
        const uint32_t status = in.u8();
        std::vector<uint8_t> groups;
        if (g_game.getFeature(Crv::kFeatureVipGroups)) {
            const uint32_t count = in.u8();
            for (uint32_t i = 0; i < count && !in.isShort(); ++i)
                groups.push_back(in.u8());
        }
        const std::string formatted = g_game.formatCreatureName(name);
        out.vips[id] = {formatted, status, description, icon, notify, groups};
        out.event =
            describeEvent("onAddVip", {described(id), described(formatted), described(status), described(description),
                                       described(icon), described(notify), described(groups)});
    } else if (opcode == 0xD3) {
        const uint32_t id = in.u32();
        const uint32_t status = g_game.getFeature(Crv::kFeatureVipStatus) ? in.u8() : 1;
        setStatus(id, status);
    } else if (!g_game.getFeature(Crv::kFeatureVipGroups)) {
        setStatus(in.u32(), 0);
    } else {
        const uint32_t count = in.u8();
        std::vector<std::string> groups;
        for (uint32_t i = 0; i < count && !in.isShort(); ++i) {
            const uint32_t groupId = in.u8();
            const std::string name = in.string();
            const bool editable = in.u8() != 0;
            groups.push_back(describedList({described(groupId), described(name), described(editable)}));
        }
        const uint32_t groupsLeft = in.u8();
        out.event = describeEvent("onVipGroupChange", {describedList(groups), described(groupsLeft)});
    }
    out.whole = !in.isShort();
    out.length = in.at();
    return out;
}

void seedEntries()
{
    g_game.vipList().processVipAdd(1, "Ann", 1, "", 0, false, {});
    g_game.vipList().processVipAdd(2, "Bob", 0, "note", 5, true, {3, 4});
    g_game.vipList().processVipAdd(0x80000001, "Cid", 7, "", 0, false, {255});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSession(kVersions[(data[0] & kVersionBits) % std::size(kVersions)]);
    for (size_t i = 0; i < std::size(kFeatures); ++i)
        g_game.setFeature(kFeatures[i], (data[1] >> i) & 1);
    const uint8_t opcode = kOpcodes[(data[0] >> kOpcodeShift) & kOpcodeMask];
    const auto protocol = std::make_shared<QuietProtocol>();
    g_game.setProtocolGame(protocol);
    g_lua.pushObject(protocol);
    g_lua.setGlobal("protocol");
    g_lua.runBuffer("protocol.onOpcode = noteOpcodeHook protocol = nil", "fuzz hook");
    seedEntries();
    const Vips before = g_game.vipList().getVips();

    std::string_view payload(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    Prediction expected = predict(opcode, payload, before);
    if (expected.whole)
        payload = payload.substr(0, expected.length);
    const std::string body = std::string(1, char(opcode)) + std::string(payload);

    s_events.clear();
    s_opcodes.clear();
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    s_message = message.get();
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, message, body);
    s_message = nullptr;
    std::erase_if(s_events, [](const std::string& event) { return !isVipEvent(event); });
    // Where the handler stopped: where the next opcode was read, or where
    // reading ended.
    const int handlerEnd = s_opcodes.size() > 1 ? s_opcodes[1].second - 1 : message->getReadSize();
    if (expected.whole)
        fuzz::check(handlerEnd == int(1 + expected.length),
                    fmt::format("the VIP message's handler stopped at {}, its layout ends at {}", handlerEnd,
                                1 + expected.length));
    fuzz::check(s_opcodes == std::vector<std::pair<int, int>>{{opcode, 1}},
                "the dispatcher read other opcodes than the VIP message's own");
    if (expected.whole) {
        fuzz::check(read.entries == 0, "a whole VIP message left a packet.log entry");
        fuzz::check(g_game.vipList().getVips() == expected.vips, "the VIP list differs from the message's layout");
        const std::vector<std::string> events =
            expected.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected.event};
        fuzz::check(s_events == events, "a whole VIP message raised other events than its own");
    } else {
        fuzz::check(read.entries == 1, "a VIP message cut short left no packet.log entry");
        fuzz::check(g_game.vipList().getVips() == before, "a VIP message cut short changed the list");
        fuzz::check(s_events.empty(), "a VIP message cut short raised an event");
    }
    g_game.processDisconnect();
    g_game.setProtocolGame(nullptr);
    protocol->releaseLuaFieldsTable();
    return 0;
}
