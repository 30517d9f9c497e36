// The reading of a received message opcode by opcode: the timed section of
// each opcode, the game start for servers without the pending-game step, the
// script hook "onOpcode", the opcode table, unknown opcodes and parse errors.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/stdext/time.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/packet_log.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

// Opcodes up to this one belong to the login phase.
constexpr int kLastLoginPhaseOpcode = 0x32;
// An unknown opcode's warning shows at most this many of the bytes after it.
constexpr int kUnknownOpcodeBytesShown = 32;

// Every value an opcode byte takes.
constexpr size_t kOpcodeValues = 256;

// The name an opcode's statistics go under, formatted once for all opcodes.
std::string_view opcodeStatName(uint8_t opcode)
{
    static const std::array<std::string, kOpcodeValues> s_names = [] {
        std::array<std::string, kOpcodeValues> names;
        for (size_t code = 0; code < names.size(); ++code)
            names[code] = fmt::format("{} (0x{:02X})", code, code);
        return names;
    }();
    return s_names[opcode];
}

// The timed section of one opcode. The opcodes of a message follow one
// another, so one clock read ends a section and starts the next; while the
// statistics are paused nothing is timed and the next section reads afresh.
class OpcodeSection
{
public:
    OpcodeSection(uint8_t opcode, int64_t& start) : m_start(start)
    {
        if (g_stats.isPaused()) {
            m_start = -1;
            return;
        }
        m_name = opcodeStatName(opcode);
        if (m_start < 0)
            m_start = stdext::micros();
    }
    ~OpcodeSection()
    {
        if (m_name.empty())
            return;
        const int64_t end = stdext::micros();
        g_stats.add(StatType::kGameMessages, Stat{uint64_t(std::max<int64_t>(end - m_start, 0)), std::string(m_name)});
        m_start = end;
    }
    OpcodeSection(const OpcodeSection&) = delete;
    OpcodeSection& operator=(const OpcodeSection&) = delete;

private:
    int64_t& m_start;
    std::string_view m_name;
};

// The next `limit` unread bytes, each as two upper-case hex digits and a blank.
std::string unreadBytes(InputMessage& msg, int limit)
{
    std::string text;
    const uint8_t* bytes = msg.getReadBuffer();
    const int count = std::min(msg.getUnreadSize(), limit);
    for (int i = 0; i < count; ++i)
        text += fmt::format("{:02X} ", bytes[i]);
    return text;
}

std::string unreadBytes(InputMessage& msg)
{
    return unreadBytes(msg, msg.getUnreadSize());
}

// The opcode before the current one as the logs write it; a message's first
// opcode has none.
std::string previousOpcodeText(int previousOpcode)
{
    if (previousOpcode < 0)
        return "none";
    return fmt::format("0x{:02X} ({:d})", previousOpcode, previousOpcode);
}

void skipUnknownOpcode(InputMessage& msg, int opcode, int previousOpcode)
{
    g_logger.warning("[{}] Unhandled opcode 0x{:02X} ({}) with {} unread bytes; previous opcode: {}; next bytes: {}",
                     g_game.getClientVersion(), opcode, opcode, msg.getUnreadSize(), previousOpcodeText(previousOpcode),
                     unreadBytes(msg, kUnknownOpcodeBytesShown));
    worldreading::skipRest(msg);
}

void reportParseError(InputMessage& msg, int opcode, int previousOpcode, const std::exception& failure)
{
    const int protocolVersion = g_game.getProtocolVersion();
    const std::string bytes = unreadBytes(msg);
    const std::string previous = previousOpcodeText(previousOpcode);
    g_logger.error("ProtocolGame parse message exception ({} bytes, {} unread at pos {}, last opcode: 0x{:02X} ({:d}), "
                   "prev opcode: {}, protocol: {}): {}\nNext unread bytes: {}\n",
                   msg.getMessageSize(), msg.getUnreadSize(), msg.getReadSize(), opcode, opcode, previous,
                   protocolVersion, failure.what(), bytes);
    packetlog::append(fmt::format("[EXCEPTION] {} unread bytes at pos: {}, protocol: {}, current: 0x{:02X} ({:d}), "
                                  "prev: {}, error: {}\nBytes: {}\n",
                                  msg.getUnreadSize(), msg.getReadSize(), protocolVersion, opcode, opcode, previous,
                                  failure.what(), bytes));
}

// Whether the values a script returned say it handled the opcode: at least
// one, the last neither nil nor false. Pops them.
bool popHandledResult(int results)
{
    if (results <= 0)
        return false;
    const bool handled = g_lua.toBoolean(-1);
    g_lua.pop(results);
    return handled;
}

} // namespace

void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    // A handler that ends the session must not destroy the running protocol.
    const auto keepAlive = self();
    int opcode = -1;
    int previousOpcode = -1;
    int64_t sectionStart = -1;
    try {
        // A handler that ends the session stops the reading.
        while (!msg->eof() && !isDisconnected()) {
            opcode = msg->getU8();
            if (dispatchOpcode(uint8_t(opcode), previousOpcode, msg, sectionStart))
                previousOpcode = opcode;
        }
    } catch (const std::exception& failure) {
        reportParseError(*msg, opcode, previousOpcode, failure);
    }
}

bool ProtocolGame::dispatchOpcode(uint8_t opcode, int previousOpcode, const InputMessagePtr& msg, int64_t& sectionStart)
{
    const OpcodeSection section(opcode, sectionStart);
    if (!g_game.getFeature(Crv::kFeatureLoginPending) && !m_gameInitialized && opcode > kLastLoginPhaseOpcode) {
        m_gameInitialized = true;
        g_game.processGameStart();
    }
    if (offerToScript(opcode, msg))
        return false;
    const gameopcodes::Variant* variant = gameopcodes::selectVariant(opcode, g_game);
    if (variant && variant->handler)
        variant->handler(*this, msg);
    else
        skipUnknownOpcode(*msg, opcode, previousOpcode);
    return true;
}

bool ProtocolGame::offerToScript(uint8_t opcode, const InputMessagePtr& msg)
{
    const uint32_t afterOpcode = msg->getReadPos();
    if (popHandledResult(luaCallLuaField("onOpcode", int(opcode), msg)))
        return true;
    msg->setReadPos(afterOpcode);
    return false;
}
