// The VIP messages read through the dispatcher, checked against a decoder of
// their layouts written here. The first byte's low nibble picks a client
// version and its bits 4 and 5 the message (entry, status, logout or group
// list); the second byte switches features 35, 52 and 96. The rest is the
// message's body, cut to the length the layout gives it when longer, so the
// input is one whole message or one cut short. The session holds three
// entries beforehand, one of them past 31 bits.
//
// A whole message is read to its end without a "packet.log" entry and
// leaves the list the decoder predicts: an entry stored whole, a status set
// only on an id the list holds (an id it does not hold gains no entry), the
// group list changing nothing; with exactly the one event the message
// raises, or none for an id not in the list. A message cut short leaves
// exactly one entry naming where reading stopped, raises no VIP event and
// leaves the list as it was.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app/application.h"
#include "fuzz_check.h"
#include "game/protocol/protocol_game.h"
#include "game/protocol/session_features.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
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

using Vips = std::unordered_map<uint32_t, Game::VipEntry>;

std::vector<std::string> s_events;

class QuietProtocol : public ProtocolGame
{
public:
    void send(const OutputMessagePtr& message, bool /*raw*/) override { message->reset(); }
};

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    g_lua.registerClass<InputMessage>();
    g_lua.registerClass<QuietProtocol, ProtocolGame>();
    g_lua.bindGlobalFunction("noteEvent", [](const std::string& event) { s_events.push_back(event); });
    // Only the VIP events are noted; the game start raises its own.
    g_lua.runBuffer("g_game = setmetatable({}, {__index = function(_, key)"
                    " if key:sub(1, 5) ~= 'onVip' and key ~= 'onAddVip' then return nil end"
                    " return function() noteEvent(key) end end})",
                    "fuzz setup");
    g_gameConfig.setLastSupportedVersion(1600);
}

// Reads the layout's fields from the body, never past its end.
class Reader
{
public:
    explicit Reader(std::string_view body) : m_body(body) {}

    bool ok() const { return m_ok; }
    size_t position() const { return m_at; }

    uint32_t number(size_t width)
    {
        if (!m_ok || m_body.size() - m_at < width) {
            m_ok = false;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint32_t(uint8_t(m_body[m_at + i])) << (8 * i);
        m_at += width;
        return value;
    }

    std::string text()
    {
        const uint32_t length = number(2);
        if (!m_ok || m_body.size() - m_at < length) {
            m_ok = false;
            return {};
        }
        std::string value(m_body.substr(m_at, length));
        m_at += length;
        return value;
    }

private:
    std::string_view m_body;
    size_t m_at = 0;
    bool m_ok = true;
};

// What one message does by its layout: the list it leaves, the event it
// raises (none for an empty text) and the bytes it takes.
struct Prediction
{
    bool whole = false;
    size_t length = 0;
    Vips vips;
    std::string event;
};

Prediction predict(uint8_t opcode, std::string_view body, const Vips& before)
{
    Reader in(body);
    Prediction out;
    out.vips = before;
    const auto setStatus = [&](uint32_t id, uint32_t status) {
        const auto it = out.vips.find(id);
        if (it == out.vips.end())
            return;
        std::get<1>(it->second) = status;
        out.event = "onVipStateChange";
    };
    if (opcode == 0xD2) {
        const uint32_t id = in.number(4);
        const std::string name = in.text();
        std::string description;
        uint32_t icon = 0;
        bool notify = false;
        if (g_game.getFeature(Crv::kFeatureAdditionalVipInfo)) {
            description = in.text();
            icon = in.number(4);
            notify = in.number(1) != 0;
        }
        const uint32_t status = in.number(1);
        std::vector<uint8_t> groups;
        if (g_game.getFeature(Crv::kFeatureVipGroups)) {
            const uint32_t count = in.number(1);
            for (uint32_t i = 0; i < count && in.ok(); ++i)
                groups.push_back(uint8_t(in.number(1)));
        }
        out.vips[id] = {g_game.formatCreatureName(name), status, description, icon, notify, groups};
        out.event = "onAddVip";
    } else if (opcode == 0xD3) {
        const uint32_t id = in.number(4);
        const uint32_t status = g_game.getFeature(Crv::kFeatureVipStatus) ? in.number(1) : 1;
        setStatus(id, status);
    } else if (!g_game.getFeature(Crv::kFeatureVipGroups)) {
        setStatus(in.number(4), 0);
    } else {
        const uint32_t count = in.number(1);
        for (uint32_t i = 0; i < count && in.ok(); ++i) {
            in.number(1);
            in.text();
            in.number(1);
        }
        in.number(1);
        out.event = "onVipGroupChange";
    }
    out.whole = in.ok();
    out.length = in.position();
    return out;
}

void seedEntries()
{
    g_game.processVipAdd(1, "Ann", 1, "", 0, false, {});
    g_game.processVipAdd(2, "Bob", 0, "note", 5, true, {3, 4});
    g_game.processVipAdd(0x80000001, "Cid", 7, "", 0, false, {255});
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
    seedEntries();
    const Vips before = g_game.getVips();

    std::string_view payload(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    Prediction expected = predict(opcode, payload, before);
    if (expected.whole)
        payload = payload.substr(0, expected.length);
    const std::string body = std::string(1, char(opcode)) + std::string(payload);

    s_events.clear();
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, message, body);
    if (expected.whole) {
        fuzz::check(read.entries == 0, "a whole VIP message left a packet.log entry");
        fuzz::check(g_game.getVips() == expected.vips, "the VIP list differs from the message's layout");
        const std::vector<std::string> events =
            expected.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected.event};
        fuzz::check(s_events == events, "a whole VIP message raised other events than its own");
    } else {
        fuzz::check(read.entries == 1, "a VIP message cut short left no packet.log entry");
        fuzz::check(g_game.getVips() == before, "a VIP message cut short changed the list");
        fuzz::check(s_events.empty(), "a VIP message cut short raised an event");
    }
    g_game.processDisconnect();
    g_game.setProtocolGame(nullptr);
    protocol->releaseLuaFieldsTable();
    return 0;
}
