// The bundled sign-in with its table of game features, against the scripted
// game server on loopback speaking a profile of its own: each version the
// server speaks signs in with the set the table gives; a version the table
// lacks, or whose things are missing, is refused on the welcome screen; and
// a thing the version's things do not hold ends the session, saying which
// and where the files belong.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/rsa_test_key.h"
#include "core/test_support.h"
#include "game/fake_game_server.h"
#include "program/client_process_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ClientProcess;
using processtest::readFile;
using testsupport::FakeGameServer;
using testsupport::FrameProfile;

// The world's light: the first game message, which starts the game of a
// version without the pending state.
const std::string kWorldLight("\x82\x40\xd7", 3);
// The RSA block of the test's 1024-bit key.
constexpr size_t kRsaSize = 128;

class FeatureTableProcessDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto key = testsupport::makeRsaTestKey(keyFile());
        const auto publicKey = testsupport::commandOutput("openssl rsa -in '" + keyFile() + "' -pubout 2>/dev/null");
        if (!key || !publicKey)
            GTEST_SKIP() << "the openssl tool is needed for the server key";
        processtest::copyBundledWorkDirectory(dir());
        fs::copy(fs::path(CORVANTH_SOURCE_DIR) / "data" / "things", dir() / "things", fs::copy_options::recursive);
        std::ofstream(dir() / "rsa-public-key.pem") << *publicKey;
    }

    const fs::path& dir() const { return m_dir.path(); }
    std::string keyFile() const { return (m_keyDir.path() / "key.pem").string(); }

    // A fresh copy of init.lua that fills the form and signs in.
    void prepareSignIn(uint16_t port, uint16_t version)
    {
        fs::remove(dir() / "events.txt");
        processtest::copyBundledWorkDirectory(dir());
        std::ofstream(dir() / "init.lua", std::ios::app) << processtest::signInProbe(
            "127.0.0.1:" + std::to_string(port), std::to_string(version), version >= 1200 ? "Aldmoor" : "");
    }

    // Runs the server's side until the welcome screen's status notes hold
    // the text.
    bool statusShows(const std::string& text)
    {
        return processtest::waitForTextServing(dir() / "events.txt", "status " + text);
    }

    static void stop(ClientProcess& client)
    {
        client.signal(SIGTERM);
        EXPECT_EQ(client.wait(), 0) << client.err();
    }

    testsupport::TempDir m_dir{"corvanth-feature-table"};
    testsupport::TempDir m_keyDir{"corvanth-feature-table-key"};
};

// The account as a server of the profile reads it from the login's
// deciphered RSA block: a text with the account names feature, else a
// number.
std::string accountOf(const std::string& login, const FrameProfile& profile)
{
    const std::string block = login.substr(login.size() - kRsaSize);
    const bool names = std::find(profile.features.begin(), profile.features.end(), Crv::kFeatureAccountNames) !=
                       profile.features.end();
    if (!names)
        return std::to_string(testsupport::wordAt(block, 18));
    const size_t size = size_t(uint8_t(block.at(18))) | size_t(uint8_t(block.at(19))) << 8;
    return block.substr(20, size);
}

TEST_F(FeatureTableProcessDisplayTest, EachVersionTheServerSpeaksSignsInWithTheTablesSet)
{
    std::vector<FrameProfile> profiles = {testsupport::kProfile860};
    profiles.insert(profiles.end(), std::begin(testsupport::kFrameProfiles), std::end(testsupport::kFrameProfiles));
    for (const FrameProfile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        FakeGameServer server(keyFile(), kRsaSize, profile);
        server.loginAnswer = {kWorldLight};
        prepareSignIn(server.port(), profile.version);
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        EXPECT_TRUE(statusShows("game: in the game as Knight")) << readFile(dir() / "events.txt") << client.out();
        ASSERT_TRUE(server.login());
        EXPECT_EQ(accountOf(*server.login(), profile), "1234");
        EXPECT_EQ(server.receivedBeforeLogin(), 0u);
        // A close ends a session only; the server's end brings the welcome
        // screen back first.
        server.close();
        EXPECT_TRUE(statusShows("welcome: ")) << readFile(dir() / "events.txt");
        stop(client);
    }
}

// A server operator's line for a version newer than any the screens know
// signs in: the sign-in raises the newest version accepted to it.
TEST_F(FeatureTableProcessDisplayTest, AnOperatorsLineForANewerVersionSignsIn)
{
    const FrameProfile newer = {"an operator's server of 1600", 1600, {62, 63}};
    FakeGameServer server(keyFile(), kRsaSize, newer);
    server.loginAnswer = {kWorldLight};
    prepareSignIn(server.port(), newer.version);
    std::ofstream(dir() / "game_features.lua", std::ios::trunc) << "return {[1600] = {62, 63}}\n";
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    EXPECT_TRUE(statusShows("game: in the game as Knight")) << readFile(dir() / "events.txt") << client.out();
    server.close();
    EXPECT_TRUE(statusShows("welcome: ")) << readFile(dir() / "events.txt");
    stop(client);
}

TEST_F(FeatureTableProcessDisplayTest, AVersionWithoutFeaturesOrThingsIsRefusedBeforeConnecting)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        // A things folder taken away first.
        const char* missing;
        std::string status;
    };
    const Case cases[] = {
        {"a version the table lacks", 1100, nullptr,
         "welcome: client version 1100 is not in game_features.lua: add the game features its server speaks there"},
        {"a version without its things", 860, "860",
         "welcome: no bundled things for client version 860: put its Aldmoor.dat and Aldmoor.spr in things/860/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.missing)
            fs::remove_all(dir() / "things" / c.missing);
        FakeGameServer server(keyFile(), kRsaSize, testsupport::kProfile860);
        prepareSignIn(server.port(), c.version);
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        EXPECT_TRUE(statusShows(c.status)) << readFile(dir() / "events.txt") << client.out();
        EXPECT_FALSE(server.connected());
        stop(client);
    }
}

// A position on the map (x, y, z).
std::string position()
{
    return std::string("\x64\x00\x64\x00\x07", 5);
}

TEST_F(FeatureTableProcessDisplayTest, AThingBeyondTheThingsFilesEndsTheSessionSayingWhere)
{
    const std::string where = " of the server's version in things/860/";
    struct Case
    {
        const char* name;
        std::string message;
        std::string status;
    };
    const Case cases[] = {
        // A tile's added thing: the stack position, then an item of id 1128.
        {"an item", "\x6A" + position() + std::string("\x01\x68\x04", 3),
         "the things of client version 860 hold no item 1128: put the Aldmoor.dat and Aldmoor.spr" + where},
        // A magic effect of id 200.
        {"an effect", "\x83" + position() + "\xC8",
         "the things of client version 860 hold no effect 200: put the Aldmoor.dat and Aldmoor.spr" + where},
        // A creature's outfit: its id, then a two-byte look type 5000, four
        // colours and the addons.
        {"an outfit", std::string("\x8E\x01\x00\x00\x10\x88\x13\x00\x00\x00\x00\x00", 12),
         "the things of client version 860 hold no outfit 5000: put the Aldmoor.dat and Aldmoor.spr" + where},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGameServer server(keyFile(), kRsaSize, testsupport::kProfile860);
        server.loginAnswer = {kWorldLight, c.message};
        prepareSignIn(server.port(), 860);
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        EXPECT_TRUE(statusShows("welcome: " + c.status)) << readFile(dir() / "events.txt") << client.out();
        EXPECT_TRUE(nettest::pollUntil([&] { return server.clientClosed(); })) << "the client left";
        stop(client);
    }
}

// A private key where the public one belongs is refused, saying how to
// export the public half.
TEST_F(FeatureTableProcessDisplayTest, APrivateKeyIsRefusedSayingToExportThePublicHalf)
{
    fs::copy_file(keyFile(), dir() / "rsa-public-key.pem", fs::copy_options::overwrite_existing);
    FakeGameServer server(keyFile(), kRsaSize, testsupport::kProfile860);
    prepareSignIn(server.port(), 860);
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    EXPECT_TRUE(statusShows("welcome: the key in rsa-public-key.pem was refused: it is a private key, which a client "
                            "never holds: give it the public half (openssl rsa -in key.pem -pubout"))
        << readFile(dir() / "events.txt") << client.out();
    EXPECT_FALSE(server.connected());
    stop(client);
}

} // namespace
