// The login packet over version profiles and features, read back with the
// private key through OpenSSL; the login-phase parsers; the ways a login
// that cannot go out whole ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/fake_game_server.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session_test_support.h"
#include "net/net_test_support.h"

namespace {

using testsupport::HexIs;
using testsupport::SentMessages;
using Bytes = testsupport::ServerMessageBuilder;

// Login packets are captured instead of sent, their enciphered part is opened with the test's key,
// and the result is compared byte for byte with an expected head and block. The fixture's
// makeProtocol stores the credentials through login and drops the connection, after which a test
// calls sendLoginPacket itself. The later tests make the login fail or end early, and check the
// recorded error, whether g_game still holds its protocol, and that the credentials are gone.
constexpr size_t kRsaSize = testsupport::SessionRsaKey::kSize;

// Supplies a protocol ready to send its login and a way to read the packet it produced. Both rely
// on the features currently set in g_game, so a test sets its profile first.
class LoginPacketTest : public testsupport::GameLoginTest
{
protected:
    // The credentials outlive the disconnect, so sendLoginPacket can still be called on the
    // result. The caller decides whether g_game gets to hold the protocol.
    std::shared_ptr<SentMessages<ProtocolGame>> makeProtocol(const std::string& account)
    {
        auto protocol = std::make_shared<SentMessages<ProtocolGame>>();
        // Stored without connecting: the port is closed on purpose.
        protocol->login(account, "secret", "127.0.0.1", 1, "Knight", "token", "session");
        protocol->disconnect();
        return protocol;
    }

    // The packet's bytes with the RSA block deciphered when it is enciphered.
    static std::string readable(const std::string& packet)
    {
        // Without the cipher feature the block is already plain. The size check also keeps the
        // subtraction below from wrapping around on a short packet.
        if (!g_game.getFeature(Crv::kFeatureXteaEncryption) || packet.size() < kRsaSize)
            return packet;
        // The block is the last part of the packet and as long as the key, so its start is counted
        // from the end; the head before it varies in length.
        const size_t start = packet.size() - kRsaSize;
        const auto block = testsupport::rsaDecryptRaw(testsupport::SessionRsaKey::get().file(),
                                                      std::string_view(packet).substr(start));
        // Records a failure but does not stop the test. The empty text used instead then makes the
        // caller's comparison fail too.
        EXPECT_TRUE(block);
        return packet.substr(0, start) + block.value_or("");
    }
};

// The key's words one after another, in the order the block carries them.
std::string keyBytes(const std::vector<uint32_t>& key)
{
    Bytes bytes;
    for (const uint32_t word : key)
        bytes.u32(word);
    return bytes.bytes();
}

TEST_F(LoginPacketTest, FieldsFollowTheProfileAndFeatures)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Crv::GameFeature> features;
        std::string account;
        // Returned by the script's getLoginExtendedData; a text that is not empty is expected as a
        // last string in the block.
        std::string extendedData;
        // Before the RSA block.
        std::string head;
        // The block after its key (when feature 63 puts one), before padding.
        std::string block;
    };
    // The five bytes shared by all rows: the opcode, a u16 and the version. Fields that depend on
    // version or features are appended by the row.
    const auto head = [](uint16_t version) { return Bytes().u8(0x0A).u16(10).u16(version); };
    // The block when the account goes as a number. Its name and password are the ones makeProtocol
    // stores, so the two must be changed together.
    const auto plain = [](uint32_t account) {
        return Bytes().u8(0).u32(account).string("Knight").string("secret").bytes();
    };
    // An account that is no u32 is sent as 0, not cut short or wrapped: 12a gives 0 rather than
    // 12, and 4294967296 does not wrap to 0 by chance, as the twenty-digit row confirms. The
    // version rows sit next to each limit: 1280 and 1281 for the version text, 1333 and 1334 for
    // the assets hash.
    const std::vector<Case> cases = {
        {"an account number", 1098, {}, "12345", "", head(1098).bytes(), plain(12345)},
        {"letters after the digits give 0", 1098, {}, "12a", "", head(1098).bytes(), plain(0)},
        {"twenty digits give 0", 1098, {}, "12345678901234567890", "", head(1098).bytes(), plain(0)},
        {"one above the u32 range gives 0", 1098, {}, "4294967296", "", head(1098).bytes(), plain(0)},
        {"the top of the u32 range", 1098, {}, "4294967295", "", head(1098).bytes(), plain(0xFFFFFFFF)},
        {"no digits give 0", 1098, {}, "", "", head(1098).bytes(), plain(0)},
        {"feature 2 sends the name",
         1098,
         {Crv::kFeatureAccountNames},
         "12a",
         "",
         head(1098).bytes(),
         Bytes().u8(0).string("12a").string("Knight").string("secret").bytes()},
        {"feature 67 adds the token",
         1098,
         {Crv::kFeatureAuthenticator},
         "7",
         "",
         head(1098).bytes(),
         Bytes().u8(0).u32(7).string("Knight").string("secret").string("token").bytes()},
        {"feature 69 sends only the session key and the name",
         1098,
         {Crv::kFeatureSessionKey, Crv::kFeatureAccountNames, Crv::kFeatureAuthenticator},
         "7",
         "",
         head(1098).bytes(),
         Bytes().u8(0).string("session").string("Knight").bytes()},
        {"an empty extended text adds nothing", 1098, {}, "7", "", head(1098).bytes(), plain(7)},
        {"extended data ends the block",
         1098,
         {},
         "7",
         "ext",
         head(1098).bytes(),
         plain(7) + Bytes().string("ext").bytes()},
        {"features 64, 65 and 62 at 1280",
         1280,
         {Crv::kFeatureClientVersion, Crv::kFeatureContentRevision, Crv::kFeatureLoginPacketEncryption},
         "7",
         "",
         head(1280).u32(1280).u16(0).u8(0).bytes(),
         plain(7)},
        {"1281 names its version before the revision",
         1281,
         {Crv::kFeatureContentRevision},
         "7",
         "",
         head(1281).string("1281").u16(0).bytes(),
         plain(7)},
        {"1333 still sends the revision",
         1333,
         {Crv::kFeatureContentRevision},
         "7",
         "",
         head(1333).string("1333").u16(0).bytes(),
         plain(7)},
        {"1334 sends the assets hash instead",
         1334,
         {Crv::kFeatureContentRevision},
         "7",
         "",
         head(1334).string("1334").string("").bytes(),
         plain(7)},
        {"feature 63 enciphers a block that starts with the key",
         1098,
         {Crv::kFeatureXteaEncryption},
         "12345",
         "",
         head(1098).bytes(),
         plain(12345)},
        {"1404 and 1405 alike",
         1405,
         {Crv::kFeatureXteaEncryption, Crv::kFeatureLoginPacketEncryption},
         "1",
         "",
         head(1405).string("1405").string("").u8(0).bytes(),
         plain(1)},
        {"1404", 1404, {Crv::kFeatureXteaEncryption}, "1", "", head(1404).string("1404").string("").bytes(), plain(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetVersions(g_game);
        // The profile brings no features of its own, so the packet's fields depend on the version
        // and the row's list.
        useProfile(c.version, {});
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        const auto protocol = makeProtocol(c.account);
        g_lua.pushObject(protocol);
        g_lua.setGlobal("protocol");
        // The method is replaced on this one object, which is why the protocol is put into a Lua
        // global first.
        run("function protocol:getLoginExtendedData() return '" + c.extendedData + "' end");
        protocol->sendLoginPacket(0, 0);
        run("protocol = nil");
        ASSERT_EQ(protocol->sent().size(), 1u);
        const std::string packet = readable(protocol->sent()[0]);
        std::string block = c.block;
        // The key goes in front, behind a zero byte of its own. It is read back from the protocol
        // because the test cannot know its value beforehand.
        if (g_game.getFeature(Crv::kFeatureXteaEncryption))
            block = std::string(1, '\0') + keyBytes(protocol->getXteaKey()) + block;
        // The block is filled with zeros to the key's size, also when it is not enciphered, so the
        // packet's length does not tell how long the secrets are.
        block.resize(kRsaSize, '\0');
        EXPECT_THAT(packet, HexIs(testsupport::hexOf(c.head + block)));
        EXPECT_FALSE(protocol->holdsCredentials()) << "the secrets go once the packet is sent";
        // Removes the replaced method, which is stored in the object's Lua fields.
        protocol->releaseLuaFieldsTable();
    }
}

TEST_F(LoginPacketTest, TheChallengeAndTheSwitchesAfterSending)
{
    struct Case
    {
        const char* name;
        std::vector<Crv::GameFeature> features;
        // How frames must be formed after the login went out. Each row turns on one feature and
        // expects only its own switch to change.
        FrameFormat after;
    };
    const Case cases[] = {
        {"nothing", {}, {false, false, false, 1098}},
        {"checksum", {Crv::kFeatureProtocolChecksum}, {true, false, false, 1098}},
        {"cipher", {Crv::kFeatureXteaEncryption}, {false, false, true, 1098}},
        {"sequence numbers", {Crv::kFeatureSequencedPackets}, {false, true, false, 1098}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetVersions(g_game);
        useProfile(1098, {Crv::kFeatureChallengeOnLogin});
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        const auto protocol = makeProtocol("1");
        // The login packet itself carries the key, so the cipher must still be off until it has
        // gone.
        EXPECT_EQ(protocol->frameFormat().xtea, false);
        protocol->sendLoginPacket(0x01020304, 0x05);
        ASSERT_EQ(protocol->sent().size(), 1u);
        const std::string packet = readable(protocol->sent()[0]);
        // Only the length matters here: one zero byte and four key words of 4 bytes make 17.
        const std::string keyed = g_game.getFeature(Crv::kFeatureXteaEncryption) ? std::string(17, 'k') : "";
        // The challenge follows the password. The block's fields take 1 + 4 + 8 + 8 = 21 bytes, so
        // it starts at 5 + 21 = 26, or at 43 when the key comes first.
        const size_t challengeAt =
            5 + keyed.size() + Bytes().u8(0).u32(1).string("Knight").string("secret").bytes().size();
        // The first value goes low byte first, followed by the single byte of the second.
        EXPECT_THAT(packet.substr(challengeAt, 5), HexIs("04 03 02 01 05"));
        const FrameFormat after = protocol->frameFormat();
        EXPECT_EQ(after.checksum, c.after.checksum);
        EXPECT_EQ(after.sequenced, c.after.sequenced);
        EXPECT_EQ(after.xtea, c.after.xtea);
    }
}

// A block that does not fit the key would leave the key and the password
// in the clear: nothing goes, and the login ends as a broken link.
TEST_F(LoginPacketTest, ABlockLongerThanTheKeyIsNeverSent)
{
    // With account names on, the account goes into the block as text, so its length can push the
    // block past the key's size. As a number it would take 4 bytes whatever its length.
    useProfile(1098, {Crv::kFeatureXteaEncryption, Crv::kFeatureAccountNames});
    const auto protocol = std::make_shared<SentMessages<ProtocolGame>>();
    protocol->login(std::string(200, 'a'), "secret", "127.0.0.1", 1, "Knight", "", "");
    protocol->disconnect();
    // The game must hold this protocol, since only then does its failure end the session and raise
    // the error event.
    g_game.setProtocolGame(protocol);
    nettest::LogCapture log;
    protocol->sendLoginPacket(0, 0);
    EXPECT_TRUE(protocol->sent().empty());
    EXPECT_TRUE(log.hasError("Unable to send the login packet"));
    // The expected event is built from the error code itself, because the message text differs
    // between platforms.
    const std::error_code broken = std::make_error_code(std::errc::protocol_error);
    EXPECT_THAT(m_events.events(), testing::ElementsAre("g_game.onConnectionError(\"" + broken.message() + "\", " +
                                                        std::to_string(broken.value()) + ")"));
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_FALSE(protocol->holdsCredentials());
}

// A protocol a script made for itself: its failures end only its own link.
class OwnProtocol : public SentMessages<ProtocolGame>
{
public:
    using SentMessages<ProtocolGame>::onError;
};

TEST_F(LoginPacketTest, OnlyTheSessionsOwnProtocolEndsTheSession)
{
    const std::error_code broken = std::make_error_code(std::errc::protocol_error);
    const std::string error =
        "g_game.onConnectionError(\"" + broken.message() + "\", " + std::to_string(broken.value()) + ")";
    struct Case
    {
        const char* name;
        // Whether g_game holds the failing protocol. This alone decides if the failure reaches the
        // session.
        bool held;
        // Through the connection's error or through a login that cannot go.
        bool throughLogin;
    };
    g_lua.registerClass<OwnProtocol, SentMessages<ProtocolGame>>();
    const Case cases[] = {
        {"a script's protocol fails", false, false},
        {"a script's protocol cannot send its login", false, true},
        {"the session's protocol fails", true, false},
        {"the session's protocol cannot send its login", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile(1098, {Crv::kFeatureXteaEncryption, Crv::kFeatureAccountNames});
        const auto session = makeProtocol("1");
        const auto own = std::make_shared<OwnProtocol>();
        // The long name makes the login impossible to send, as in the test above. In the rows that
        // call onError it only supplies credentials to be wiped.
        own->login(std::string(200, 'a'), "secret", "127.0.0.1", 1, "Knight", "", "");
        own->disconnect();
        g_game.setProtocolGame(c.held ? ProtocolGamePtr(own) : ProtocolGamePtr(session));
        if (c.throughLogin)
            own->sendLoginPacket(0, 0);
        else
            own->onError(broken);
        // A protocol the game does not hold must fail without any event, or a script's own link
        // could report the player's session as broken.
        EXPECT_EQ(m_events.events(), c.held ? std::vector<std::string>{error} : std::vector<std::string>{});
        // The session's protocol must still be the same object after a foreign failure, not just
        // some protocol.
        EXPECT_EQ(g_game.getProtocolGame(), c.held ? nullptr : ProtocolGamePtr(session));
        // The secrets go in all rows, whether or not the session was touched.
        EXPECT_FALSE(own->holdsCredentials());
        // Ends the session that is still held in half of the rows. The events are cleared after
        // it, so whatever it raises does not reach the next row.
        g_game.processDisconnect();
        m_events.clear();
    }
}

// However the login ends, the secrets it carried go with it.
TEST_F(LoginPacketTest, EveryEndingBeforeTheLoginWentWipesTheCredentials)
{
    // Plain function pointers suffice, since both endings act on the global game and capture
    // nothing.
    const std::pair<const char*, void (*)()> endings[] = {
        {"cancelLogin", [] { g_game.cancelLogin(); }},
        {"processDisconnect", [] { g_game.processDisconnect(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        useProfile(1098, {});
        const auto protocol = makeProtocol("1");
        g_game.setProtocolGame(protocol);
        // Without this the last check could pass on a protocol that never had any credentials.
        ASSERT_TRUE(protocol->holdsCredentials());
        end();
        EXPECT_EQ(g_game.getProtocolGame(), nullptr);
        EXPECT_FALSE(protocol->holdsCredentials());
    }
}

} // namespace
