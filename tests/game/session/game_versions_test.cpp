// The session's versions and features as the scripts set them, for every
// version profile: the refusals and their texts, the events, the features'
// life, the message-mode numbering, the login's OS code and the names.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app/application.h"
#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/protocol/chat/message_modes.h"

namespace {

// The text of what the action throws; empty when it throws nothing.
std::string errorOf(const std::function<void()>& action)
{
    // Catches what derives from std::exception; anything else thrown escapes to the test runner.
    // An exception with an empty text would read the same as no exception, so callers compare
    // against a full message.
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
using testsupport::resetVersions;

// Adds nothing to the shared session fixture, from which m_events comes; it only gives this suite
// its own name.
class GameVersionsTest : public testsupport::GameSessionTest
{
};

TEST_F(GameVersionsTest, VersionSettersAcceptTheSupportedRangeOnly)
{
    // Pointers to members let one table of cases run against both setters, so the client and the
    // protocol version are held to the same range, texts and kind of event.
    struct Setter
    {
        const char* what;
        void (Game::*set)(uint16_t);
        uint16_t (Game::*get)() const;
        const char* event;
    };
    const Setter setters[] = {
        {"Client", &Game::setClientVersion, &Game::getClientVersion, "onClientVersionChange"},
        {"Protocol", &Game::setProtocolVersion, &Game::getProtocolVersion, "onProtocolVersionChange"},
    };
    // The range runs from 740 to the configured last version, both ends included: 740 passes and
    // 739 does not, 1412 passes under a limit of 1412 and 1413 does not. Version 0 lies outside
    // the range but is accepted, while 1 is refused.
    const struct
    {
        uint16_t version;
        uint16_t lastSupported;
        bool accepted;
    } cases[] = {{739, 740, false},  {740, 740, true},    {741, 740, false}, {1, 740, false},
                 {1412, 1412, true}, {1413, 1412, false}, {0, 740, true}};
    for (const Setter& setter : setters) {
        for (const auto& c : cases) {
            resetVersions(g_game);
            (g_game.*setter.set)(740);
            // The start value 740 is set first because it is accepted under either limit in the
            // table. Only then does the case's own limit apply.
            g_gameConfig.setLastSupportedVersion(c.lastSupported);
            // Moving to the start value may have recorded an event of its own, which must not be
            // counted for the case.
            m_events.clear();
            const uint16_t before = (g_game.*setter.get)();
            const std::string error = errorOf([&] { (g_game.*setter.set)(c.version); });
            if (c.accepted) {
                EXPECT_EQ(error, "") << setter.what << " " << c.version;
                EXPECT_EQ((g_game.*setter.get)(), c.version);
                // Setting the version already held is accepted but silent. With a start of 740,
                // the case 740 expects no event, while the client case 1412 expects exactly
                // "g_game.onClientVersionChange(1412)".
                const std::vector<std::string> expected =
                    c.version == before ? std::vector<std::string>{}
                                        : std::vector<std::string>{"g_game." + std::string(setter.event) + "(" +
                                                                   std::to_string(c.version) + ")"};
                EXPECT_EQ(m_events.events(), expected) << setter.what << " " << c.version;
            } else {
                EXPECT_EQ(error, std::string(setter.what) + " version " + std::to_string(c.version) + " not supported");
                EXPECT_EQ((g_game.*setter.get)(), before) << "kept on a refusal";
                EXPECT_TRUE(m_events.events().empty());
            }
        }
        // The limit lives in the global config, so the 1412 used by some cases is taken back
        // before the next setter's round.
        g_gameConfig.setLastSupportedVersion(740);
    }
}

TEST_F(GameVersionsTest, NoVersionChangesWhileOnline)
{
    // Both versions have to be in place before going online, since the setters refuse a change
    // from then on.
    g_game.setClientVersion(740);
    g_game.setProtocolVersion(740);
    g_game.setOnline(true);
    m_events.clear();
    // 0 is an accepted version while offline, so this refusal can come only from being online and
    // not from the range.
    EXPECT_EQ(errorOf([] { g_game.setClientVersion(0); }), "Unable to change client version while online");
    EXPECT_EQ(errorOf([] { g_game.setProtocolVersion(0); }), "Unable to change protocol version while online");
    // Passing here, where 0 was refused, shows that an unchanged version is let through even while
    // online.
    EXPECT_EQ(errorOf([] { g_game.setClientVersion(740); }), "") << "the same version is no change";
    EXPECT_EQ(g_game.getClientVersion(), 740);
    EXPECT_TRUE(m_events.events().empty());
}

// Features outlive everything but a change of the client version.
TEST_F(GameVersionsTest, OnlyANewClientVersionClearsTheFeatures)
{
    // The limit must be raised first, or 1098 and 1412 would be refused as not supported.
    g_gameConfig.setLastSupportedVersion(1412);
    g_game.setClientVersion(1098);
    // The two features are switched on by the two different calls, and 137 is the highest number
    // the set holds, so its far end is covered as well.
    g_game.enableFeature(64);
    g_game.setFeature(137, true);
    // Neither repeating the client version nor moving the protocol version, even to another value,
    // may touch the features. The step to client version 1412 below is the first that does.
    g_game.setClientVersion(1098);
    g_game.setProtocolVersion(1098);
    g_game.setProtocolVersion(1412);
    EXPECT_TRUE(g_game.getFeature(64));
    EXPECT_TRUE(g_game.getFeature(137));
    g_game.setClientVersion(1412);
    EXPECT_FALSE(g_game.getFeature(64));
    EXPECT_FALSE(g_game.getFeature(137));
    g_game.setFeature(64, true);
    g_game.disableFeature(64);
    EXPECT_FALSE(g_game.getFeature(64));
    // Nothing was cleared during the test, so this is its whole record: the repeated 1098 left no
    // second event, and switching features left none at all.
    EXPECT_EQ(m_events.events(),
              (std::vector<std::string>{"g_game.onClientVersionChange(1098)", "g_game.onProtocolVersionChange(1098)",
                                        "g_game.onProtocolVersionChange(1412)", "g_game.onClientVersionChange(1412)"}));
}

// A feature number past the last one throws the bit set's own text, naming
// the test or the set it failed in.
TEST_F(GameVersionsTest, FeatureNumbersPastTheLastThrowTheBitSetsText)
{
    // The wording is that of the C++ library's own range check, so these texts hold for libstdc++.
    // Disabling also reports bitset::set, which means it sets the bit to false rather than calling
    // reset.
    const struct
    {
        const char* what;
        std::function<void(Crv::GameFeature)> use;
        const char* operation;
    } uses[] = {
        {"getFeature", [](Crv::GameFeature f) { (void)g_game.getFeature(f); }, "bitset::test"},
        {"setFeature", [](Crv::GameFeature f) { g_game.setFeature(f, true); }, "bitset::set"},
        {"enableFeature", [](Crv::GameFeature f) { g_game.enableFeature(f); }, "bitset::set"},
        {"disableFeature", [](Crv::GameFeature f) { g_game.disableFeature(f); }, "bitset::set"},
    };
    for (const auto& use : uses) {
        // The set holds 138 features, numbered 0 to 137: 138 is the first number refused and 137
        // the last accepted. The number is repeated in the text as position and as size.
        EXPECT_EQ(errorOf([&] { use.use(138); }),
                  std::string(use.operation) + ": __position (which is 138) >= _Nb (which is 138)")
            << use.what;
        EXPECT_EQ(errorOf([&] { use.use(137); }), "") << use.what;
    }
}

// Going back to client version 0 from any profile clears every feature and
// tells the scripts.
TEST_F(GameVersionsTest, ClientVersionZeroClearsTheFeatures)
{
    for (const auto& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        testsupport::applyProfile(g_game, profile);
        // The features go on after the profile is applied, because a new client version would
        // clear them again.
        for (const Crv::GameFeature feature : {0, 64, 137})
            g_game.enableFeature(feature);
        m_events.clear();
        g_game.setClientVersion(0);
        for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature)
            EXPECT_FALSE(g_game.getFeature(Crv::GameFeature(feature))) << "feature " << feature;
        // One event is all that may follow: clearing features is silent and the protocol version
        // stays as it was.
        EXPECT_EQ(m_events.events(), std::vector<std::string>{"g_game.onClientVersionChange(0)"});
    }
}

// Each profile's protocol version picks its message-mode numbering, and the
// assets' kind follows the protocol version and feature 100.
TEST_F(GameVersionsTest, ProfilesChooseTheirModesAndAssets)
{
    // A byte of -1 means the numbering has no entry for that mode. Profile 860 knows mode 1 but
    // neither 38 nor 50; from 1098 on these become 40 and 20. Protobuf assets start later, between
    // the profiles 1098 and 1281.
    const struct
    {
        const char* profile;
        int sayByte;       // mode 1 always 1
        int hintByte;      // mode 38
        int highlightByte; // mode 50
        bool protobuf;
    } expected[] = {
        {"860", 1, -1, -1, false}, {"1098", 1, 40, 20, false}, {"1281", 1, 40, 20, true}, {"1340", 1, 40, 20, true},
        {"1412", 1, 40, 20, true}, {"1520", 1, 40, 20, true},  {"1521", 1, 40, 20, true},
    };
    // The rows are matched to the profiles by index, so a profile added without a row here stops
    // the test instead of going unchecked.
    ASSERT_EQ(std::size(expected), testsupport::kVersionProfiles.size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& profile = testsupport::kVersionProfiles[i];
        ASSERT_EQ(std::string(profile.name), expected[i].profile);
        resetVersions(g_game);
        testsupport::applyProfile(g_game, profile);
        EXPECT_EQ(Proto::translateMessageModeToServer(Crv::MessageSay), expected[i].sayByte) << profile.name;
        EXPECT_EQ(Proto::translateMessageModeToServer(Crv::MessageTutorialHint), expected[i].hintByte) << profile.name;
        EXPECT_EQ(Proto::translateMessageModeToServer(Crv::MessageGameHighlight), expected[i].highlightByte)
            << profile.name;
        EXPECT_EQ(g_game.isUsingProtobuf(), expected[i].protobuf) << profile.name;
        // Has to come last in the round, because the feature overrides the protocol version: even
        // profiles from 1281 on stop using protobuf.
        g_game.enableFeature(Crv::kFeatureLegacySprites);
        EXPECT_FALSE(g_game.isUsingProtobuf()) << profile.name << " with the legacy sprites";
    }
    // Protocol version 0 empties the numbering again.
    g_game.setProtocolVersion(0);
    EXPECT_EQ(Proto::translateMessageModeToServer(Crv::MessageSay), -1);
}

TEST_F(GameVersionsTest, TheOsCodeFollowsThePlatformsNameUnlessSet)
{
    // The name is matched exactly, case included. "Windows" and "macos" are not recognised and get
    // 10, the same code as "linux" and the empty name.
    const struct
    {
        const char* name;
        uint16_t code;
    } names[] = {{"windows", 11}, {"mac", 12}, {"linux", 10}, {"", 10}, {"Windows", 10}, {"macos", 10}};
    for (const auto& n : names)
        EXPECT_EQ(Game::osCodeFor(n.name), n.code) << n.name;
    // This build runs on Linux and says so, unless the scripts choose a code.
    ASSERT_EQ(Application::getOs(), "linux");
    EXPECT_EQ(g_game.getOs(), 10);
    g_game.setCustomOs(11);
    EXPECT_EQ(g_game.getOs(), 11);
    // A code outside the three the platform names give is taken as it is.
    g_game.setCustomOs(20);
    EXPECT_EQ(g_game.getOs(), 20);
    g_game.setCustomOs(0);
    EXPECT_EQ(g_game.getOs(), 10) << "0 goes back to the platform's code";
}

TEST_F(GameVersionsTest, PlayerNamesAreCapitalisedOnlyWithTheirFeature)
{
    // A letter is raised at the start of the name or after a space, and nowhere else: the n in
    // "o'neil" and the x in "mc-x" stay small. Spaces are kept, doubled or at the ends, and
    // letters already large, as in "ZED", are not lowered.
    const struct
    {
        const char* name;
        const char* formatted;
    } cases[] = {
        {"", ""},
        {"john doe", "John Doe"},
        {"john  doe", "John  Doe"},
        {" lead", " Lead"},
        {"tail ", "Tail "},
        {"o'neil mc-x", "O'neil Mc-x"},
        {"9lives ZED", "9lives ZED"},
        {"\xe9t\xe9 a", "\xe9t\xe9 A"}, // bytes above ASCII stay as they are
    };
    for (const auto& c : cases) {
        // Each round ends with the feature on, so the next has to switch it off before checking
        // the plain name.
        g_game.disableFeature(Crv::kFeatureFormatCreatureName);
        EXPECT_EQ(g_game.formatCreatureName(c.name), c.name) << "without the feature";
        g_game.enableFeature(Crv::kFeatureFormatCreatureName);
        EXPECT_EQ(g_game.formatCreatureName(c.name), c.formatted);
    }
}

} // namespace
