#pragma once

// The fixture of the bundled-record tests: the fixture things mounted, the
// session's classes registered, a settable clock and a current folder of
// its own with records/ in it, and the ways to play a record on: to a count
// of parsed messages, or to the session's end.

#include <gtest/gtest.h>

#include <physfs.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asset_fixtures/appearances_writer.h"
#include "asset_fixtures/fixture_things.h"
#include "asset_fixtures/legacy_writer.h"
#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "game/assets/sprite_appearances.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/session/game_config.h"
#include "game/session_test_support.h"
#include "game/world_classes_test_support.h"
#include "net/connection.h"
#include "packet_records/bundled_scene.h"

namespace bundledrecord {

constexpr const char* kRecord = "scene.rec";

// The name of a recorded event: "g_game.onTalk(...)" gives "onTalk".
inline std::string eventName(const std::string& event)
{
    const size_t dot = event.find('.');
    return event.substr(dot + 1, event.find('(') - dot - 1);
}

inline std::vector<std::string> warningsAndErrors(const testsupport::LogWatch& watch)
{
    std::vector<std::string> texts;
    for (const auto& entry : watch.entries()) {
        if (entry.level >= Fw::LogWarning)
            texts.push_back(entry.message);
    }
    return texts;
}

class BundledRecordTest : public testsupport::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        if (!testsupport::SessionRsaKey::get().ready())
            GTEST_SKIP() << "the openssl tool is needed for the session key";
        // The replay's login packet goes nowhere, but it is built whole.
        testsupport::SessionRsaKey::get().install();
        testsupport::registerSessionClasses();
        testsupport::registerWorldClasses();
        if (!PHYSFS_isInit()) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
            m_physfsInitialised = true;
        }
        fixtures::writeAppearancesFolder(fixtures::describeThings(), m_assets.path());
        ASSERT_NE(PHYSFS_mount(m_assets.path().c_str(), nullptr, 0), 0);
        m_mounted = true;
        g_map.init();
        m_lightBefore = g_map.getLight();
        m_clock.emplace();
        m_dir.emplace("corvanth-bundled-record");
        std::filesystem::create_directory("records");
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.setProtocolGame(nullptr);
        g_game.resetGameStates();
        drain();
        g_map.clean();
        g_map.setCentralPosition({});
        g_map.resetAwareRange();
        // The scene ends at night; the next test gets the light it found.
        g_map.setLight(m_lightBefore);
        g_dispatcher.poll();
        g_things.terminate();
        g_things.init();
        g_spriteAppearances.unload();
        m_dir.reset();
        m_clock.reset();
        if (m_mounted) {
            EXPECT_NE(PHYSFS_unmount(m_assets.path().c_str()), 0);
        }
        if (m_physfsInitialised)
            PHYSFS_deinit();
        GameSessionTest::TearDown();
    }

    // The scene's versions and features on g_game, and the fixture things
    // for them: their protobuf folder, or the legacy data file of the version.
    void useProfile(const scene::Profile& profile)
    {
        testsupport::applyProfile(g_game, {"scene", profile.clientVersion, profile.protocolVersion, profile.features});
        g_things.terminate();
        g_things.init();
        g_spriteAppearances.unload();
        if (g_game.isUsingProtobuf()) {
            ASSERT_TRUE(g_things.loadAppearances("/"));
        } else {
            const auto format = fixtures::LegacyFormat::forVersion(profile.clientVersion);
            fixtures::writeLegacyFiles(fixtures::describeThings(), format, m_assets.path(), "legacy");
            ASSERT_TRUE(g_things.loadDat("/legacy"));
        }
        m_events.clear();
    }

    // A profile with the features the legacy data file of its version needs.
    static scene::Profile withLegacyAssets(scene::Profile profile)
    {
        const auto format = fixtures::LegacyFormat::forVersion(profile.clientVersion);
        const std::pair<Crv::GameFeature, bool> assets[] = {
            {Crv::kFeatureExtendedSprites, format.extendedSprites},
            {Crv::kFeatureAnimations, format.animations},
            {Crv::kFeatureFrameGroups, format.frameGroups},
            {Crv::kFeatureSignedDisplacement, format.signedDisplacement},
        };
        for (const auto& [feature, on] : assets) {
            if (on)
                profile.features.push_back(feature);
        }
        return profile;
    }

    static void writeRecord(const std::string& text)
    {
        testsupport::writeFile(std::filesystem::path("records") / kRecord, text);
    }

    // Runs the network handlers one at a time while `more` holds.
    static void pollWhile(const std::function<bool()>& more)
    {
        g_ioService.restart();
        while (more() && g_ioService.poll_one() > 0) {
        }
    }

    static void drain()
    {
        g_ioService.restart();
        g_ioService.poll();
    }

    // Plays on, a millisecond at a time, until the session has parsed
    // `messages` messages (stopping before anything after them runs) or has
    // ended; at most `limit` milliseconds.
    bool playUntilParsed(int messages, int64_t limit = 60'000)
    {
        const auto parsing = [messages] {
            return g_game.getProtocolGame() && g_game.getRecivedPacketsCount() < messages;
        };
        for (int64_t elapsed = 0; elapsed < limit && parsing(); ++elapsed) {
            m_clock->advance(1);
            pollWhile(parsing);
        }
        return g_game.getProtocolGame() && g_game.getRecivedPacketsCount() >= messages;
    }

    // Plays on, a millisecond at a time, until the session has let its
    // protocol go; at most `limit` ms. The count of messages parsed while the
    // session still held the protocol (it goes with the session's end).
    int playCountingToTheEnd(int64_t limit = 60'000)
    {
        int parsed = 0;
        for (int64_t elapsed = 0; elapsed < limit && g_game.getProtocolGame(); ++elapsed) {
            m_clock->advance(1);
            pollWhile([&parsed] {
                if (g_game.getProtocolGame())
                    parsed = g_game.getRecivedPacketsCount();
                return true;
            });
        }
        return parsed;
    }

    // Plays on until the session has let its protocol go; at most `limit` ms.
    bool playToTheEnd(int64_t limit = 60'000)
    {
        for (int64_t elapsed = 0; elapsed < limit && g_game.getProtocolGame(); ++elapsed) {
            m_clock->advance(1);
            drain();
        }
        return !g_game.getProtocolGame();
    }

    std::vector<std::string> eventsNamed(const std::set<std::string>& names) const
    {
        std::vector<std::string> kept;
        for (const auto& event : m_events.events()) {
            if (names.contains(eventName(event)))
                kept.push_back(event);
        }
        return kept;
    }

    testsupport::TempDir m_assets{"corvanth-bundled-things"};
    bool m_physfsInitialised = false;
    Light m_lightBefore;
    bool m_mounted = false;
    std::optional<testsupport::GameClock> m_clock;
    std::optional<testsupport::TempCurrentDir> m_dir;
};

} // namespace bundledrecord
