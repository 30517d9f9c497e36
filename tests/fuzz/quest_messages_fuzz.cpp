// The locating-spell restrictions, the quest log and the quest line of the
// game protocol. The first byte picks a client version (both sides of the
// mission ids' edge among them), the second picks the message, the rest is
// its body. Whatever it holds, reading never passes the body's end, and each
// input is decoded a second time from its bytes alone: a message read raises
// exactly the one event of that decoding and reads exactly its bytes (the
// rest of the body stays unread); one that fails fails only because the body
// is shorter than its fields, and raises nothing. The message alone, read
// through the dispatcher, is read to its end or leaves one "packet.log"
// entry naming where reading stopped, with the same outcome.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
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
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

constexpr uint16_t kVersions[] = {860, 1098, 1199, 1200, 1281, 1412};
constexpr uint8_t kMessages[] = {0xCA, 0xF0, 0xF1};
constexpr size_t kHeaderBytes = 2;
constexpr uint16_t kLastVersionWithoutMissionIds = 1199;
constexpr int kSondralFlags = 6;
constexpr int kSondralLists = 4;

// One event as the scripts got it: its name, then its values flattened in
// order, each marked with its kind (a list as its length, then its elements).
using Event = fuzz::values::Event;

std::vector<Event> s_events;

std::string numberValue(double value)
{
    return fuzz::values::numberToken(value);
}

std::string textValue(std::string_view text)
{
    return "s:" + std::string(text);
}

std::string flagValue(bool flag)
{
    return flag ? "b:true" : "b:false";
}

std::string listValue(size_t length)
{
    return fmt::format("a:{}", length);
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    fuzz::values::bindEventNotes(s_events);
    fuzz::values::recordOnEvents("local function flatten(v)"
                                 " local kind = type(v)"
                                 " if kind == 'number' then noteNumber(v)"
                                 " elseif kind == 'string' then noteToken('s:' .. v)"
                                 " elseif kind == 'boolean' then noteToken(v and 'b:true' or 'b:false')"
                                 " elseif kind == 'table' then noteToken('a:' .. #v) for i = 1, #v do flatten(v[i]) end"
                                 " else noteToken('<' .. kind .. '>') end"
                                 " end ");
}

using Decoded = fuzz::Decoded<Event>;

void decodeSondral(fuzz::ByteCursor& in, Event& event)
{
    for (int i = 0; i < kSondralFlags; ++i)
        event.tokens.push_back(flagValue(in.u8() != 0));
    for (int list = 0; list < kSondralLists && !in.isShort(); ++list) {
        const uint16_t count = in.u16();
        event.tokens.push_back(listValue(count));
        for (uint16_t i = 0; i < count && !in.isShort(); ++i)
            event.tokens.push_back(textValue(in.string()));
    }
}

void decodeQuestLog(fuzz::ByteCursor& in, Event& event)
{
    const uint16_t count = in.u16();
    event.tokens.push_back(listValue(count));
    for (uint16_t i = 0; i < count && !in.isShort(); ++i) {
        event.tokens.push_back(listValue(3));
        event.tokens.push_back(numberValue(in.u16()));
        event.tokens.push_back(textValue(in.string()));
        event.tokens.push_back(flagValue(in.u8() != 0));
    }
}

void decodeQuestLine(fuzz::ByteCursor& in, Event& event, uint16_t version)
{
    event.tokens.push_back(numberValue(in.u16()));
    const uint8_t count = in.u8();
    event.tokens.push_back(listValue(count));
    for (uint8_t i = 0; i < count && !in.isShort(); ++i) {
        const uint16_t missionId = version > kLastVersionWithoutMissionIds ? in.u16() : 0;
        const std::string name = in.string();
        const std::string description = in.string();
        event.tokens.insert(event.tokens.end(),
                            {listValue(3), textValue(name), textValue(description), numberValue(missionId)});
    }
}

Decoded decode(uint8_t message, std::string_view body, uint16_t version)
{
    fuzz::ByteCursor in(body);
    Event event;
    switch (message) {
        case 0xCA:
            event.name = "onReceiveSondralOptions";
            decodeSondral(in, event);
            break;
        case 0xF0:
            event.name = "onQuestLog";
            decodeQuestLog(in, event);
            break;
        default:
            event.name = "onQuestLine";
            decodeQuestLine(in, event, version);
            break;
    }
    Decoded out;
    if (in.isShort())
        return out;
    out.complete = true;
    out.size = in.at();
    out.events.push_back(std::move(event));
    return out;
}

// The message alone through the dispatcher: its opcode and the bytes its
// fields take (all of the body when it is cut short). It is read to its end
// or leaves exactly one "packet.log" entry, and has the same outcome.
void checkThroughDispatcher(uint8_t message, std::string_view body, const Decoded& expected)
{
    std::string bytes(1, char(message));
    bytes += expected.complete ? body.substr(0, expected.size) : body;
    s_events.clear();
    const auto protocol = std::make_shared<ProtocolGame>();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(bytes);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, msg, bytes);
    fuzz::checkDecodedOutcome(expected, s_events, read.entries == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    const uint16_t version = kVersions[data[0] % std::size(kVersions)];
    fuzz::restartGameSession(version);
    // The game counts as started, so that no opcode starts it.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t message = kMessages[data[1] % std::size(kMessages)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const Decoded expected = decode(message, body, version);

    s_events.clear();
    const auto protocol = std::make_shared<ProtocolGame>();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(body);
    const std::optional<std::string> error = fuzz::readWithRow(message, *protocol, msg, body.size());
    if (!error)
        fuzz::check(expected.complete && size_t(msg->getReadSize()) == expected.size,
                    "a message read other than the bytes of its fields");
    fuzz::checkDecodedOutcome(expected, s_events, error.has_value());

    checkThroughDispatcher(message, body, expected);
    return 0;
}
