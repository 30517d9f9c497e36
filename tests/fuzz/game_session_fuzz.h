#pragma once

// What the game protocol's fuzz targets share: the script engine they run on,
// a fresh session before each input, one message read through the dispatcher
// with the checks of the "packet.log" entry a failed message leaves, and the
// timers an input armed run out.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "core/stdext/thread.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "game/map/map.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/packet_log.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world_classes_test_support.h"
#include "net/input_message.h"
#include "net/output_message.h"
#include "script/lua_interface.h"

namespace fuzz {

inline constexpr uint16_t kLastSupportedVersion = 1600;

// Quiet logging, a scratch current directory for the files a session writes,
// a Lua state on this thread that knows the messages', the protocol's and
// every world object's classes, and every version up to 1600 supported.
inline void startProtocolScripts()
{
    g_logger.setLevel(Fw::LogFatal);
    useTempCurrentDir();
    g_luaThreadId = stdext::getThreadId();
    g_lua.init();
    g_lua.registerClass<InputMessage>();
    g_lua.registerClass<Protocol>();
    g_lua.registerClass<ProtocolGame, Protocol>();
    testsupport::registerWorldClasses();
    g_gameConfig.setLastSupportedVersion(kLastSupportedVersion);
}

// The same on the target's clock, installed for the rest of the run.
inline void startProtocolScripts(const stdext::ManualTimeSource& time)
{
    static stdext::ScopedTimeSource scope{time};
    g_clock.update();
    startProtocolScripts();
}

// Sends nothing; a connect takes the session's local player. An open one
// counts as connected, so that the session can act.
class QuietProtocol : public ProtocolGame
{
public:
    explicit QuietProtocol(bool open = false) : m_open(open) {}

    bool isConnected() const override { return m_open || ProtocolGame::isConnected(); }
    void send(const OutputMessagePtr& message, bool /*raw*/) override { message->reset(); }
    using ProtocolGame::isDisconnected;
    using ProtocolGame::onConnect;

private:
    bool m_open;
};

// The last session ended and reset, then the version set on a new one with
// every feature clear.
inline void restartGameSession(uint16_t version)
{
    g_game.processDisconnect();
    g_game.resetGameStates();
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    for (size_t i = 0; i < Crv::kGameFeatureCount; ++i)
        g_game.disableFeature(Crv::GameFeature(i));
}

// A fresh session of the version the input's first byte picks, with each of
// the listed features set by one bit of the bytes after it.
inline void restartGameSessionFromHeader(const uint8_t* data, std::span<const uint16_t> versions,
                                         std::span<const Crv::GameFeature> features)
{
    restartGameSession(versions[data[0] % versions.size()]);
    for (size_t i = 0; i < features.size(); ++i)
        g_game.setFeature(features[i], (data[1 + i / 8] >> (i % 8)) & 1);
}

inline constexpr std::string_view kPacketLogEntryStart = "[EXCEPTION] ";

inline std::string readPacketLog()
{
    std::ifstream in{std::string(packetlog::kFileName), std::ios::binary};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline size_t countPacketLogEntries(std::string_view log)
{
    size_t count = 0;
    for (size_t at = log.find(kPacketLogEntryStart); at != std::string_view::npos;
         at = log.find(kPacketLogEntryStart, at + 1))
        ++count;
    return count;
}

inline std::string hexOf(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes)
        text += fmt::format("{:02X} ", uint8_t(c));
    return text;
}

// The entry names the read position and the bytes left where reading stopped.
inline void checkPacketLogEntry(std::string_view log, const InputMessage& message, std::string_view body)
{
    const int read = message.getReadSize();
    check(read >= 0 && size_t(read) <= body.size(), "read position outside the message");
    const std::string where =
        fmt::format("{}{} unread bytes at pos: {},", kPacketLogEntryStart, body.size() - read, read);
    check(log.rfind(where, 0) == 0, "the entry does not name where the reading stopped");
    const std::string bytes = "\nBytes: " + hexOf(body.substr(size_t(read))) + "\n";
    check(log.size() >= bytes.size() && log.substr(log.size() - bytes.size()) == bytes,
          "the entry does not list the bytes left");
}

// What reading one message through the dispatcher left in "packet.log".
struct DispatchedMessage
{
    std::string packetLog;
    size_t entries = 0;
};

// Reads the message through the dispatcher, from no "packet.log", and checks
// what it promises whatever the bytes: nothing thrown out of it, no read past
// the message's end, and either the message read to its end (or reading
// ended where `stoppedOtherwise` says it may, as at the link's close) or
// exactly one entry that names where reading stopped.
inline DispatchedMessage readThroughDispatcher(ProtocolGame& protocol, const InputMessagePtr& message,
                                               std::string_view body,
                                               const std::function<bool()>& stoppedOtherwise = {})
{
    std::error_code ignored;
    std::filesystem::remove(packetlog::kFileName, ignored);
    try {
        protocol.parseMessage(message);
    } catch (...) {
        fail("reading a message threw out of the dispatcher");
    }

    check(message->getReadSize() <= int(body.size()), "read past the message");
    DispatchedMessage read{readPacketLog()};
    read.entries = countPacketLogEntries(read.packetLog);
    check(read.entries <= 1, "more than one packet.log entry for one message");
    if (read.entries == 1)
        checkPacketLogEntry(read.packetLog, *message, body);
    else
        check(message->eof() || (stoppedOtherwise && stoppedOtherwise()),
              "the message was left unread without an error");
    return read;
}

// Runs the row the opcode selects on the message alone, without the
// dispatcher, and checks that it read nothing past the body. The result is
// the failure's text, if it failed.
inline std::optional<std::string> runRow(uint8_t opcode, ProtocolGame& protocol, const InputMessagePtr& message,
                                         size_t bodySize)
{
    std::optional<std::string> error;
    try {
        gameopcodes::selectVariant(opcode, g_game)->handler(protocol, message);
    } catch (const stdext::exception& e) {
        error = e.what();
    }
    check(message->getReadSize() <= int(bodySize), "read past the message");
    return error;
}

// The same, checking too that it failed, if it did, only at the message's end.
inline std::optional<std::string> readWithRow(uint8_t opcode, ProtocolGame& protocol, const InputMessagePtr& message,
                                              size_t bodySize)
{
    std::optional<std::string> error = runRow(opcode, protocol, message, bodySize);
    if (error)
        check(*error == "InputMessage eof reached", "a message cut short failed for another reason");
    return error;
}

// What a row's read alone did against what the target's decoding of the
// body says: failed only where the decoding fails, raising no event, or read
// exactly the decoding's `size` bytes and raised exactly its events. Why it
// failed is the target's to check.
template<typename Events>
void checkRowRead(const std::optional<std::string>& error, bool mustFail, const InputMessage& message, size_t size,
                  const Events& raised, const Events& expected)
{
    if (error) {
        check(mustFail, "a message failed that its bytes hold whole");
        check(raised.empty(), "a failed message reached the scripts");
    } else {
        check(!mustFail, "a message was read that its bytes do not hold whole");
        check(size_t(message.getReadSize()) == size, "a message read other than the bytes of its fields");
        check(raised == expected, "a message raised other than the event its bytes hold");
    }
}

// What a target's decoding makes of a body: whether it holds all the
// message's fields, the bytes they take, and the events it raises when whole.
template<typename Event>
struct Decoded
{
    bool complete = false;
    size_t size = 0;
    std::vector<Event> events;
};

// A failed message holds too few bytes for its fields and raised nothing;
// one read raised what its bytes decode to.
template<typename Event>
void checkDecodedOutcome(const Decoded<Event>& expected, const std::vector<Event>& raised, bool failed)
{
    if (failed) {
        check(!expected.complete, "a message that holds all its fields failed");
        check(raised.empty(), "a failed message raised an event");
        return;
    }
    check(expected.complete, "a message shorter than its fields was read");
    check(raised == expected.events, "a message raised other than the events its bytes hold");
}

// A message read through the dispatcher and what it left in "packet.log".
struct DispatchedOpcode
{
    InputMessagePtr message;
    DispatchedMessage read;
};

// Reads the opcode and the bytes behind it through the dispatcher, once the
// session is past its login, with no event raised before, and checks what
// "packet.log" must show: where the target's decoding fails, one entry
// naming the opcode and no event raised; where it is read whole, no entry.
// What a message read whole raised is the target's to check.
template<typename Events>
DispatchedOpcode readOpcodeThroughDispatcher(ProtocolGame& protocol, uint8_t opcode, std::string_view bytes, bool fails,
                                             Events& raised)
{
    std::string dispatched(1, char(opcode));
    dispatched.append(bytes);
    g_game.enableFeature(Crv::kFeatureLoginPending);
    raised.clear();
    DispatchedOpcode out{std::make_shared<InputMessage>(), {}};
    out.message->setBuffer(dispatched);
    out.read = readThroughDispatcher(protocol, out.message, dispatched);
    if (fails) {
        check(out.read.entries == 1, "a failed message left no packet.log entry");
        check(out.read.packetLog.find(fmt::format("current: 0x{:02X} ({:d})", opcode, opcode)) != std::string::npos,
              "the packet.log entry does not name the message's opcode");
        check(raised.empty(), "a failed dispatched message reached the scripts");
    } else {
        check(out.read.entries == 0, "a message read whole left a packet.log entry");
    }
    return out;
}

// Lets the timers the input armed run out on the target's clock, then drops
// every thing of the map and runs what that posts.
inline void runTimersOutAndCleanMap(stdext::ManualTimeSource& time)
{
    constexpr int kRounds = 4, kRoundMillis = 5000;
    for (int i = 0; i < kRounds; ++i) {
        time.advanceMillis(kRoundMillis);
        g_clock.update();
        g_dispatcher.poll();
    }
    g_map.clean();
    g_dispatcher.poll();
}

} // namespace fuzz
