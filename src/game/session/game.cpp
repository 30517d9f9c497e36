/*
 * Holds the rules for the session's client and protocol versions, and derives from these and the
 * features which asset format is used and how creature names are spelled. Both version setters
 * check first, store the value, and only then tell the scripts. A client version change clears the
 * features, so they have to be enabled after it; a protocol version change leaves them as they
 * are.
 */
#include "game/session/game.h"

#include <utility>

#include "core/app/application.h"
#include "core/stdext/exception.h"
#include "core/stdext/string.h"
#include "game/protocol/chat/message_modes.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kFirstSupportedVersion = 740;
constexpr uint16_t kLastSpriteFileProtocol = 1280;
// The operating-system codes of the login.
constexpr uint16_t kOsCodeOther = 10;
constexpr uint16_t kOsCodeWindows = 11;
constexpr uint16_t kOsCodeMac = 12;

} // namespace

const GameFeatures& gameFeatures()
{
    return g_game;
}

bool Game::isSupportedVersion(uint16_t version)
{
    return version == 0 || (version >= kFirstSupportedVersion && version <= g_gameConfig.getLastSupportedVersion());
}

void Game::setClientVersion(uint16_t version)
{
    // Setting the version already in use is accepted even while online, since this test comes
    // before the refusals.
    if (version == m_clientVersion)
        return;
    if (m_online)
        throw stdext::exception("Unable to change client version while online");
    if (!isSupportedVersion(version))
        throw stdext::exception("Client version {} not supported", version);
    m_clientVersion = version;
    // Cleared before the event, so that features a handler enables for the new version are not
    // wiped again.
    m_features.reset();
    g_lua.callGlobalField("g_game", "onClientVersionChange", version);
}

void Game::setProtocolVersion(uint16_t version)
{
    if (version == m_protocolVersion)
        return;
    if (m_online)
        throw stdext::exception("Unable to change protocol version while online");
    if (!isSupportedVersion(version))
        throw stdext::exception("Protocol version {} not supported", version);
    m_protocolVersion = version;
    Proto::buildMessageModesMap(version);
    g_lua.callGlobalField("g_game", "onProtocolVersionChange", version);
}

bool Game::isUsingProtobuf() const
{
    // With this feature the appearances only lay their flags over the legacy data.
    return m_protocolVersion > kLastSpriteFileProtocol && !getFeature(Crv::kFeatureLegacySprites);
}

uint16_t Game::osCodeFor(std::string_view osName)
{
    if (osName == "windows")
        return kOsCodeWindows;
    if (osName == "mac")
        return kOsCodeMac;
    return kOsCodeOther;
}

uint16_t Game::getOs() const
{
    return m_customOs != 0 ? m_customOs : osCodeFor(Application::getOs());
}

std::string Game::formatCreatureName(std::string_view name) const
{
    std::string formatted(name);
    if (!getFeature(Crv::kFeatureFormatCreatureName))
        return formatted;
    for (size_t i = 0; i < formatted.size(); ++i) {
        // The test for the first letter must come first, as there is nothing before index 0 to
        // read. "war wolf" becomes "War Wolf".
        if (i == 0 || formatted[i - 1] == ' ')
            formatted[i] = stdext::to_upper(formatted[i]);
    }
    return formatted;
}
