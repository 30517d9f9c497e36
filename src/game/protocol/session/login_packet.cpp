// The login packet (client 0x0A) and its RSA block.

#include <charconv>
#include <string>

#include "core/app/logger.h"
#include "core/crypto/crypt.h"
#include "core/stdext/exception.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "script/lua_object_templates.h"

namespace {

constexpr uint8_t kClientLogin = 0x0A;
constexpr uint16_t kFirstVersionStringVersion = 1281;
constexpr uint16_t kFirstAssetsHashVersion = 1334;

// The account name as an unsigned 32-bit decimal number; 0 unless the whole
// name is one.
uint32_t accountNumber(std::string_view name)
{
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || name.empty())
        return 0;
    return number;
}

// What the scripts add to the login; nothing without a handler, or for a
// result that is not a text.
std::string loginExtendedData(LuaObject& protocol)
{
    try {
        return protocol.callLuaField<std::string>("getLoginExtendedData");
    } catch (const std::exception& failure) {
        g_logger.error("getLoginExtendedData gave no text: {}", failure.what());
        return {};
    }
}

} // namespace

void ProtocolGame::addLoginIdentity(OutputMessage& msg)
{
    const uint16_t version = g_game.getClientVersion();
    msg.addU8(kClientLogin);
    msg.addU16(g_game.getOs());
    msg.addU16(g_game.getProtocolVersion());
    if (g_game.getFeature(Crv::kFeatureClientVersion))
        msg.addU32(version);
    if (version >= kFirstVersionStringVersion)
        msg.addString(std::to_string(version));
    if (version >= kFirstAssetsHashVersion)
        msg.addString(g_things.getAssetHash());
    else if (g_game.getFeature(Crv::kFeatureContentRevision))
        msg.addU16(g_things.getContentRevision());
    if (g_game.getFeature(Crv::kFeatureLoginPacketEncryption))
        msg.addU8(0);
}

void ProtocolGame::addLoginCredentials(OutputMessage& msg, uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    if (g_game.getFeature(Crv::kFeatureXteaEncryption)) {
        msg.addU8(0);
        generateXteaKey();
        for (const uint32_t word : getXteaKey())
            msg.addU32(word);
    }
    msg.addU8(0);
    if (g_game.getFeature(Crv::kFeatureSessionKey)) {
        msg.addString(m_sessionKey);
        msg.addString(m_characterName);
    } else {
        if (g_game.getFeature(Crv::kFeatureAccountNames))
            msg.addString(m_accountName);
        else
            msg.addU32(accountNumber(m_accountName));
        msg.addString(m_characterName);
        msg.addString(m_accountPassword);
        if (g_game.getFeature(Crv::kFeatureAuthenticator))
            msg.addString(m_authenticatorToken);
    }
    if (g_game.getFeature(Crv::kFeatureChallengeOnLogin)) {
        msg.addU32(challengeTimestamp);
        msg.addU8(challengeRandom);
    }
    if (const std::string extended = loginExtendedData(*this); !extended.empty())
        msg.addString(extended);
}

// The packet ready to send, or none when the RSA block cannot be sent whole
// and enciphered (the reason is thrown).
OutputMessagePtr ProtocolGame::buildLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    auto msg = std::make_shared<OutputMessage>();
    addLoginIdentity(*msg);
    const uint32_t blockStart = msg->getMessageSize();
    addLoginCredentials(*msg, challengeTimestamp, challengeRandom);
    // A replay's login goes to no server, so it needs no key; with one set
    // the block is made whole all the same.
    const int32_t rsaSize = isPlayingRecord() && !g_crypt.rsaHasKey() ? 0 : g_crypt.rsaGetSize();
    const int64_t blockSize = int64_t(msg->getMessageSize()) - blockStart;
    if (blockSize < rsaSize)
        msg->addPaddingBytes(int(rsaSize - blockSize), 0);
    if (g_game.getFeature(Crv::kFeatureXteaEncryption)) {
        // A longer block would leave its first bytes, the key among them,
        // in the clear.
        if (rsaSize <= 0 || blockSize > rsaSize)
            throw stdext::exception("the login's RSA block of {} bytes does not fit the RSA size of {} bytes",
                                    blockSize, rsaSize);
        msg->encryptRsa();
    }
    return msg;
}

void ProtocolGame::sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    const auto keepAlive = self();
    OutputMessagePtr msg;
    try {
        msg = buildLoginPacket(challengeTimestamp, challengeRandom);
    } catch (const std::exception& failure) {
        return failLogin(std::string("Unable to send the login packet: ") + failure.what());
    }
    if (g_game.getFeature(Crv::kFeatureProtocolChecksum))
        enableChecksum();
    sendUnrecorded(msg);
    m_loginSent = true;
    wipeCredentials();
    if (g_game.getFeature(Crv::kFeatureXteaEncryption))
        enableXteaEncryption();
    if (g_game.getFeature(Crv::kFeatureSequencedPackets))
        enabledSequencedPackets();
}
