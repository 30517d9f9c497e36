#pragma once

// What the session and login tests share: a throwaway RSA key made once per
// run (its public half set in g_crypt, its private half in a PEM file for
// OpenSSL), the classes the session raises events on, and a fixture that leaves g_game offline with
// no protocol afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/crypt.h"
#include "core/rsa_test_key.h"
#include "core/test_support.h"
#include "game/fake_game_server.h"
#include "game/game_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/container.h"
#include "game/world/local_player.h"
#include "game/world/player.h"

namespace testsupport {

// The key of this run; none when the openssl tool is missing.
class SessionRsaKey
{
public:
    static const SessionRsaKey& get()
    {
        static const SessionRsaKey key;
        return key;
    }
    bool ready() const { return m_key.has_value(); }
    const std::string& file() const { return m_file; }
    // Sets the public half for the client's RSA block.
    void install() const
    {
        if (m_key)
            g_crypt.rsaSetPublicKey(m_key->n, m_key->e);
    }
    static constexpr size_t kSize = 128;

private:
    SessionRsaKey() : m_dir("corvanth-session-key"), m_file((m_dir.path() / "key.pem").string())
    {
        m_key = makeRsaTestKey(m_file);
    }

    TempDir m_dir;
    std::string m_file;
    std::optional<RsaKeyText> m_key;
};

// The classes whose objects the session hands to scripts.
inline void registerSessionClasses()
{
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Creature, Thing>();
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
    g_lua.registerClass<Protocol>();
    g_lua.registerClass<ProtocolGame, Protocol>();
    g_lua.registerClass<SentMessages<ProtocolGame>, ProtocolGame>();
    // The session's reset closes the open containers, which raises their
    // events.
    g_lua.registerClass<Container>();
}

// A session test: the key installed, the classes registered, and g_game
// back offline with no protocol and its ping delay at 1000 ms afterwards.
class GameLoginTest : public ::testing::Test, protected SessionScripts
{
protected:
    void SetUp() override
    {
        startSession();
        if (!SessionRsaKey::get().ready())
            GTEST_SKIP() << "the openssl tool is needed for the session key";
        SessionRsaKey::get().install();
        registerSessionClasses();
        g_gameConfig.setLastSupportedVersion(1600);
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.setProtocolGame(nullptr);
        g_game.resetGameStates();
        g_game.setPingDelay(1000);
        stopSession();
    }

    // Versions and features, with the version events left out of the record.
    void useProfile(uint16_t version, std::initializer_list<Crv::GameFeature> features)
    {
        g_game.setClientVersion(version);
        g_game.setProtocolVersion(version);
        for (const auto feature : features)
            g_game.enableFeature(feature);
        m_events.clear();
    }

    // The profile's version and features on versions reset, and any more
    // features.
    void useFrameProfile(const FrameProfile& profile, std::initializer_list<Crv::GameFeature> more = {})
    {
        resetVersions(g_game);
        useProfile(profile.version, more);
        for (const auto feature : profile.features)
            g_game.enableFeature(feature);
        m_events.clear();
    }
};

} // namespace testsupport
