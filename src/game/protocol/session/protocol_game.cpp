// The game protocol's session: the login, the first received message, the
// ending of the link and the session's own client messages.

#include "game/protocol/session/protocol_game.h"

#include <algorithm>
#include <utility>

#include "core/app/logger.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "script/lua_object_templates.h"

namespace {

constexpr uint8_t kPingExtendedOpcode = 2;
// From this version the first message starts with one byte to drop instead
// of a size word.
constexpr uint16_t kFirstMessageByteVersion = 1405;

// Overwrites the text before it goes, so that no copy of a secret lingers
// in freed memory.
void wipe(std::string& secret)
{
    // The overwrite must come first: after clear() the range from begin() to end() would be empty
    // and the old characters would stay in the buffer.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
    secret.shrink_to_fit();
}

} // namespace

ProtocolGame::~ProtocolGame()
{
    // Covers a session destroyed before its login was sent or failed; wiping strings that are
    // already empty changes nothing.
    wipeCredentials();
}

void ProtocolGame::login(std::string_view accountName, std::string_view accountPassword, std::string_view host,
                         uint16_t port, std::string_view characterName, std::string_view authenticatorToken,
                         std::string_view sessionKey)
{
    // The texts are copied, and before connect(), because the login packet is built later, from
    // onConnect() or after the server's challenge, when the caller's views may no longer be valid.
    m_accountName = accountName;
    m_accountPassword = accountPassword;
    m_authenticatorToken = authenticatorToken;
    m_sessionKey = sessionKey;
    m_characterName = characterName;
    connect(host, port);
}

bool ProtocolGame::holdsCredentials() const
{
    // The account and character names don't count: wipeCredentials() leaves them in place, so this
    // is false after every wipe.
    return !m_accountPassword.empty() || !m_authenticatorToken.empty() || !m_sessionKey.empty();
}

void ProtocolGame::wipeCredentials()
{
    wipe(m_accountPassword);
    wipe(m_authenticatorToken);
    wipe(m_sessionKey);
}

void ProtocolGame::onConnect()
{
    const auto keepAlive = self();
    m_firstRecv = true;
    Protocol::onConnect();
    // The base class's step may already have ended the link; nothing is set up or sent then.
    if (isDisconnected())
        return;
    // A script's own protocol never takes the session's player.
    if (isSessionProtocol())
        m_localPlayer = g_game.getLocalPlayer();
    // Comes before the login packet, so that the first message sent already carries the checksum.
    if (g_game.getFeature(Crv::kFeatureProtocolChecksum))
        enableChecksum();
    // Without the challenge feature the login goes out at once with zeros for the timestamp and
    // random byte; with it, nothing is sent here and the read below waits for the server to speak
    // first.
    if (!g_game.getFeature(Crv::kFeatureChallengeOnLogin))
        sendLoginPacket(0, 0);
    if (!isDisconnected())
        recv();
}

void ProtocolGame::onRecv(const InputMessagePtr& inputMessage)
{
    const auto keepAlive = self();
    ++m_recivedPackeds;
    m_recivedPackedsSize += inputMessage->getMessageSize();
    if (m_firstRecv) {
        // Cleared before the header is read, so the rule applies to one message per connection;
        // onConnect() sets it again.
        m_firstRecv = false;
        if (!readFirstMessageHeader(inputMessage))
            return;
    }
    parseMessage(inputMessage);
    // Each message asks for the next one only after it has been parsed, and not when a handler has
    // ended the session.
    if (!isDisconnected())
        recv();
}

bool ProtocolGame::readFirstMessageHeader(const InputMessagePtr& msg)
{
    try {
        // The version decides before the feature: 1405 drops one byte even with the size check
        // set, while 1404 reads the size word if the feature is set and nothing otherwise.
        if (g_game.getClientVersion() >= kFirstMessageByteVersion) {
            msg->getU8();
        } else if (g_game.getFeature(Crv::kFeatureMessageSizeCheck)) {
            const int size = msg->getU16();
            // The unread size is taken after the word itself has been read, so a word of 10 needs
            // exactly 10 bytes behind it; 9 or 11 end the login.
            if (size != msg->getUnreadSize()) {
                failLogin("invalid message size");
                return false;
            }
        }
    } catch (const std::exception&) {
        failLogin("invalid message size");
        return false;
    }
    return true;
}

void ProtocolGame::failLogin(std::string_view reason)
{
    g_logger.error("{}", reason);
    // Takes the same path as a broken link, so a refused header also wipes the credentials,
    // informs the game and disconnects.
    onError(std::make_error_code(std::errc::protocol_error));
}

void ProtocolGame::onError(const std::error_code& error)
{
    const auto keepAlive = self();
    // Wiped before the game hears of the error, so that whatever reacts to it finds no credentials
    // held.
    wipeCredentials();
    // A script's own protocol is still wiped and disconnected, but its error isn't reported as the
    // session's.
    if (isSessionProtocol())
        g_game.processConnectionError(error);
    disconnect();
}

bool ProtocolGame::isSessionProtocol() const
{
    return g_game.getProtocolGame().get() == this;
}

// --- The session's client messages ----------------------------------------------

void ProtocolGame::sendEnterGame()
{
    sendOpcodeMessage(*this, "sendEnterGame", clientopcodes::kEnterGame);
}

void ProtocolGame::sendLogout()
{
    sendOpcodeMessage(*this, "sendLogout", clientopcodes::kLogout);
}

void ProtocolGame::sendPingBack()
{
    sendOpcodeMessage(*this, "sendPingBack", clientopcodes::kPingBack);
}

bool ProtocolGame::sendPing()
{
    if (g_game.getFeature(Crv::kFeatureExtendedClientPing))
        return trySendExtendedOpcode(kPingExtendedOpcode, {});
    sendOpcodeMessage(*this, "sendPing", clientopcodes::kPing);
    return true;
}

void ProtocolGame::sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    sendClientMessage(*this, "sendChangeFightModes", clientopcodes::kChangeFightModes, [&](ClientMessage& msg) {
        // With this feature the order is chase, safe, PvP: fightMode is ignored and the PvP mode
        // goes without asking for kFeaturePvpMode. Otherwise the order is fight, chase, safe, with
        // the PvP mode last and only if its feature is set.
        if (g_game.getFeature(Crv::kFeatureFightModesWithoutAttack)) {
            msg.u8(chaseMode, "chase mode").boolean(safeFight).u8(pvpMode, "pvp mode");
            return;
        }
        msg.u8(fightMode, "fight mode").u8(chaseMode, "chase mode").boolean(safeFight);
        if (g_game.getFeature(Crv::kFeaturePvpMode))
            msg.u8(pvpMode, "pvp mode");
    });
}

void ProtocolGame::sendDebugReport(std::string_view a, std::string_view b, std::string_view c, std::string_view d)
{
    sendClientMessage(*this, "sendDebugReport", clientopcodes::kDebugReport, [&](ClientMessage& msg) {
        msg.string(a, "first text").string(b, "second text").string(c, "third text").string(d, "fourth text");
    });
}

bool ProtocolGame::trySendExtendedOpcode(int64_t opcode, std::string_view buffer)
{
    // sendPing() passes this false on to its caller, while sendExtendedOpcode() discards it and
    // leaves only the log line.
    if (!m_enableSendExtendedOpcode) {
        g_logger.error("Unable to send extended opcode {}, extended opcodes are not enabled", opcode);
        return false;
    }
    sendClientMessage(*this, "sendExtendedOpcode", clientopcodes::kExtendedOpcode,
                      [&](ClientMessage& msg) { msg.u8(opcode, "opcode").string(buffer, "buffer"); });
    return true;
}
