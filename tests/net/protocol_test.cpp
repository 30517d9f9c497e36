/*
 * Checks the framing functions and Protocol against a server side written out here from the raw
 * cipher, zlib and plain byte pushes, so the code under test is not measured by its own routines.
 * The frame tests call protocolframe directly. The link tests talk to a loopback socket, the relay
 * tests to a fake relay, and the replay test reads a record from disk. TestProtocol collects what
 * arrives, and its handlers on a direct link run while the test thread polls. Client version and
 * world name are global state, so a test sets them through scoped objects before it opens a link
 * or builds a frame.
 */
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "fake_relay.h"
#include "net/message_buffer.h"
#include "net/packet_player.h"
#include "net/packet_recorder.h"
#include "net/proxy_manager.h"
#include "net/record_line.h"
#include "net_poll_support.h"
#include "net_test_support.h"
#include "raw_deflate.h"

namespace {

using namespace std::chrono_literals;
using nettest::Bytes;
using nettest::LogCapture;
using nettest::pollUntil;
using nettest::ScopedClientVersion;

// Both sides share this key: the client gets its four words one by one through setXteaKey, the
// helpers here pass it whole to the raw cipher.
constexpr XteaCipher::Key kKey{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
// The top bit of the sequence word tells the client that this frame's payload is deflated; with
// number 7 the word is 0x80000007.
constexpr uint32_t kCompressed = 0x80000000u;

// Appends the low byte first, so 12 becomes the bytes 12, 0 and 0x2000 becomes 0x00, 0x20.
void put16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

// The inner call with a null buffer yields zlib's starting value for the checksum, which the outer
// call then carries over the data.
uint32_t adler(const uint8_t* data, size_t size)
{
    return uint32_t(adler32(adler32(0, nullptr, 0), data, uInt(size)));
}

Bytes toBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// One way a game connection frames its messages, with what the server side
// of these tests does in it.
struct Profile
{
    const char* name;
    // Selects the frame layout in the helpers; tests also install it as the global client version
    // so that the client frames alike.
    uint16_t version;
    bool checksum; // switched on by the client
    bool compress; // the server deflates what it sends
};

// Below version 1200, so the word ahead of the enciphered region is a checksum, and the size field
// counts bytes.
const Profile kChecksumXtea{"checksum and XTEA", 1100, true, false};
// Carries a sequence number in place of the checksum, while the region still starts with a
// two-byte length.
const Profile kSequenceDeflate{"sequence numbers and deflate", 1300, false, true};
// Also sequenced, but the size field counts blocks of eight bytes and the region starts with a
// padding count instead of a length.
const Profile kPadding{"padding count", 1405, false, false};

// With the three profiles above, a frame has exactly one four-byte word before its region: the
// sequence number where this holds, otherwise the checksum.
bool sequenced(const Profile& profile)
{
    return profile.version >= 1200;
}

// The enciphered region of a frame around `data`, built from the raw cipher.
Bytes cipherRegion(const Profile& profile, const std::string& data, int paddingCount = -1)
{
    Bytes region;
    if (profile.version >= kPaddedFrameVersion) {
        // Count byte, data and padding must fill whole blocks of eight: "abc" gives 7 - 3 = 4,
        // seven bytes give 0 and eight give 7. A caller may pass a false count to build a broken
        // frame.
        const int padding = paddingCount >= 0 ? paddingCount : int(7 - data.size() % 8);
        region.push_back(uint8_t(padding));
        region.insert(region.end(), data.begin(), data.end());
        // Fills by the region's real size and not by the count written above, so "abc" with a
        // claimed padding of 200 is still one block of eight bytes.
        while (region.size() % 8 != 0)
            region.push_back(0);
    } else {
        // The inner length is that of the data as passed in, which is the deflated size when the
        // payload was compressed; the zeros that follow are not counted.
        put16(region, uint16_t(data.size()));
        region.insert(region.end(), data.begin(), data.end());
        while (region.size() % 8 != 0)
            region.push_back(0);
    }
    // Enciphers in place and works on blocks of eight bytes, which is why both branches pad first.
    XteaCipher::encryptBlocks(region.data(), region.size(), kKey);
    return region;
}

// A whole frame as the server writes it.
Bytes serverFrame(const Profile& profile, const std::string& payload, bool compress, int paddingCount = -1)
{
    // Deflating comes before enciphering, so the length or padding count inside the region
    // describes the deflated bytes.
    const Bytes region =
        cipherRegion(profile, compress ? testsupport::deflateRaw(payload, Z_BEST_COMPRESSION) : payload, paddingCount);
    Bytes body;
    // The number is 7 in each sequenced frame, so a test that sends several in a row relies on the
    // client accepting a repeated number.
    if (sequenced(profile))
        nettest::put32(body, compress ? kCompressed | 7 : 7);
    else if (profile.checksum)
        nettest::put32(body, adler(region.data(), region.size()));
    body.insert(body.end(), region.begin(), region.end());
    Bytes frame;
    // The field leaves out itself. For "welcome" from version 1405 the body is 4 + 8 = 12 bytes
    // and the field is 1 block; in the older layouts the field would be the byte count of the
    // body.
    put16(frame, uint16_t(profile.version >= kPaddedFrameVersion ? (body.size() - 4) / 8 : body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// What the server reads out of a client frame (without its size field).
struct ClientFrame
{
    // The checksum or the sequence number, depending on the profile.
    uint32_t word = 0;
    std::string payload;
};

// Undoes the client's framing in reverse order. The body must hold the four-byte word and at least
// one block, since the region's first bytes are read without a length check; nothing is inflated
// here.
ClientFrame readClientFrame(const Profile& profile, Bytes body)
{
    ClientFrame frame;
    frame.word = nettest::get32(body, 0);
    Bytes region(body.begin() + 4, body.end());
    if (!sequenced(profile)) {
        // Compared before the region is deciphered below, because decryptBlocks overwrites it in
        // place.
        EXPECT_EQ(frame.word, adler(region.data(), region.size())) << "the checksum covers the enciphered bytes";
    }
    EXPECT_EQ(region.size() % 8, 0u);
    XteaCipher::decryptBlocks(region.data(), region.size(), kKey);
    if (profile.version >= kPaddedFrameVersion) {
        const size_t padding = region[0];
        // The padding is cut from the end: "hello" fills a block as 1 + 5 + 2, so the count is 2
        // and the payload is bytes 1 to 5.
        frame.payload.assign(region.begin() + 1, region.end() - long(padding));
    } else {
        const size_t length = size_t(region[0]) | size_t(region[1]) << 8;
        // The two length bytes are low byte first, and the payload ends where they say; what
        // remains of the last block is padding.
        frame.payload.assign(region.begin() + 2, region.begin() + 2 + long(length));
    }
    return frame;
}

// A protocol that keeps what reaches its handlers and reads on after each
// message, as a game protocol does.
class TestProtocol : public Protocol
{
public:
    std::vector<std::string> received;
    std::vector<std::error_code> errors;
    int connects = 0;

protected:
    void onConnect() override
    {
        // The world-name line is sent ahead of anything the test sends later, and the first read
        // is started here, so a connected protocol is already listening.
        ++connects;
        sendWorldName();
        recv();
    }
    void onRecv(const InputMessagePtr& message) override
    {
        // Takes a copy from the read position on, so header fields already consumed by the
        // protocol do not appear in the text.
        received.emplace_back(reinterpret_cast<const char*>(message->getDataBuffer()) + message->getReadSize(),
                              size_t(message->getUnreadSize()));
        recv();
    }
    void onError(const std::error_code& error) override
    {
        // Storing the error and disconnecting happen in one handler call, so a test that polls
        // until an error is present finds the link already closed.
        errors.push_back(error);
        disconnect();
    }
};

OutputMessagePtr message(const std::string& payload)
{
    auto built = std::make_shared<OutputMessage>();
    built->addBytes(payload);
    return built;
}

// Clears the name at the end instead of restoring the earlier one, so these must not be nested:
// the inner one would leave the outer one's scope without a name.
class ScopedWorldName
{
public:
    explicit ScopedWorldName(const std::string& name) { fallbackSessionVersions().setWorldName(name); }
    ~ScopedWorldName() { fallbackSessionVersions().setWorldName({}); }
};

// --- Frames --------------------------------------------------------------------

TEST(ProtocolFrames, OutgoingFramesHaveTheirLayout)
{
    struct Case
    {
        const char* name;
        // The values are, in order, checksum, sequence numbers, cipher and client version.
        FrameFormat format;
        std::string payload;
        Bytes expected; // empty: checked by deciphering below
    };
    const std::string eight = "ABCDEFGH";
    // From 1405 eight bytes need 1 + 8 + 7 = 16, two blocks, and with the size field and sequence
    // word 2 + 4 + 16 = 22. Seven bytes need 1 + 7 = 8, one block, and 14 in all. The last case
    // sets both checksum and sequence numbers, and the sequence number is the one expected.
    const Case cases[] = {
        {"from 1405 eight bytes give 22",
         {false, true, false, 1405},
         eight,
         Bytes{2, 0, 0, 0, 0, 0, 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0, 0, 0, 0, 0, 0, 0}},
        {"from 1405 seven bytes give 14",
         {false, true, false, 1405},
         "ABCDEFG",
         Bytes{1, 0, 0, 0, 0, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}},
        {"up to 1404 plain frames are size and payload", {false, false, false, 1404}, "hi", Bytes{2, 0, 'h', 'i'}},
        {"a sequence number before the payload", {true, true, false, 1300}, "hi", Bytes{6, 0, 0, 0, 0, 0, 'h', 'i'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedClientVersion version(c.format.clientVersion);
        auto out = message(c.payload);
        uint32_t number = 0;
        // The cipher has no key, which does not matter as each case has the cipher off. The
        // counter goes in as 0, which is the number written, and comes back as 1 only for
        // sequenced formats.
        protocolframe::wrap(*out, c.format, XteaCipher(), number);
        EXPECT_EQ(Bytes(out->getDataBuffer(), out->getDataBuffer() + out->getMessageSize()), c.expected);
        EXPECT_EQ(number, c.format.sequenced ? 1u : 0u);
    }
}

TEST(ProtocolFrames, UpTo1404CipherAndChecksumWrapFiveBytesInFourteen)
{
    ScopedClientVersion version(1404);
    XteaCipher cipher;
    cipher.setKey(kKey);
    auto out = message("12345");
    uint32_t number = 0;
    protocolframe::wrap(*out, {true, false, true, 1404}, cipher, number);
    Bytes frame(out->getDataBuffer(), out->getDataBuffer() + out->getMessageSize());
    // The checks below use fixed offsets, so a frame of another size must stop the test here.
    ASSERT_EQ(frame.size(), 14u);
    // Length 2, payload 5 and one zero make a block of 8; the checksum adds 4, giving 12, and the
    // size field itself is not counted.
    EXPECT_EQ(frame[0], 12);
    EXPECT_EQ(frame[1], 0);
    // The checksum has to be compared before the next step, which deciphers the same bytes in
    // place.
    EXPECT_EQ(nettest::get32(frame, 2), adler(frame.data() + 6, 8));
    XteaCipher::decryptBlocks(frame.data() + 6, 8, kKey);
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.end()), (Bytes{5, 0, '1', '2', '3', '4', '5', 0}));
    EXPECT_EQ(number, 0u) << "checksum frames carry no sequence number";
}

TEST(ProtocolFrames, SizeFieldsAndHeaders)
{
    struct Case
    {
        FrameFormat format;
        uint16_t field;
        // Empty when the size field must be refused, otherwise the number of bytes to read after
        // it.
        std::optional<uint32_t> body;
        uint32_t reported;
        uint16_t header;
    };
    // From 1405 the body is 8 * field + 4: 8191 gives 65532, while 8192 gives 65540 and is
    // refused. In the older formats the field is the byte count itself, zero is refused and the
    // reported length is 0 whatever the field. Headers add up from size 2, checksum or sequence 4,
    // and then padding count 1 or, with the cipher, inner length 2: 7, 3, 8 and 4.
    const Case cases[] = {
        {{false, true, true, 1405}, 8191, 65532, 65532, 7},
        {{false, true, true, 1405}, 8192, std::nullopt, 65540, 7},
        {{false, false, false, 1405}, 0, 4, 4, 3},
        {{true, false, true, 1100}, 0, std::nullopt, 0, 8},
        {{true, false, true, 1100}, 65535, 65535, 0, 8},
        // Sequence numbers alone still count the 4-byte field.
        {{false, true, true, 1300}, 12, 12, 0, 8},
        {{false, false, true, 1100}, 12, 12, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.format.clientVersion << " field " << c.field);
        EXPECT_EQ(protocolframe::bodyLength(c.format, c.field), c.body);
        EXPECT_EQ(protocolframe::reportedLength(c.format, c.field), c.reported);
        EXPECT_EQ(protocolframe::headerSize(c.format), c.header);
    }
}

// A payload that leaves `room` bytes of the buffer free: framing must fail
// exactly when its padding needs more than that, and otherwise append just
// what trailerBytes says. Rooms 0 and 1 are too small for every ciphered or
// padded frame of such a payload; a plain frame needs none.
TEST(ProtocolFrames, TheFramesPaddingNeedsRoomAtTheBuffersEnd)
{
    struct Case
    {
        const char* name;
        FrameFormat format;
        // Indexed by the room: '+' where wrap must succeed and '-' where it must throw.
        const char* fitsByRoom; // rooms 0 to 8
    };
    const Case cases[] = {
        {"plain up to 1404", {false, false, false, 1404}, "+++++++++"},
        {"checksum and cipher up to 1404", {true, false, true, 1100}, "--+++++++"},
        {"sequence and cipher", {false, true, true, 1300}, "--+++++++"},
        {"padding count in the clear", {false, true, false, 1405}, "--+++++++"},
        {"padding count with the cipher", {false, true, true, 1412}, "--+++++++"},
    };
    XteaCipher cipher;
    cipher.setKey(kKey);
    for (const auto& c : cases) {
        ScopedClientVersion version(c.format.clientVersion);
        for (uint32_t room = 0; room <= 8; ++room) {
            SCOPED_TRACE(testing::Message() << c.name << ", room " << room);
            auto out = std::make_shared<OutputMessage>();
            // The payload starts after the header reserve, so taking the reserve and the room from
            // the buffer size leaves exactly that many bytes free at the end.
            out->addBytes(std::string(netmsg::kBufferSize - out->getHeaderReserve() - room, 'p'));
            // Asked before wrap, which itself changes the message's size.
            const uint32_t trailer = protocolframe::trailerBytes(c.format, out->getMessageSize());
            const bool fits = c.fitsByRoom[room] == '+';
            EXPECT_EQ(trailer <= room, fits) << "trailer " << trailer;
            const uint32_t end = out->getWritePos();
            uint32_t number = 0;
            if (fits) {
                EXPECT_NO_THROW(protocolframe::wrap(*out, c.format, cipher, number));
                // Only the trailer may move the write position, as the header goes into the
                // reserve in front of the payload.
                EXPECT_EQ(out->getWritePos() - end, trailer);
            } else {
                EXPECT_THROW(protocolframe::wrap(*out, c.format, cipher, number), stdext::exception);
            }
        }
    }
}

// --- A game server on loopback -------------------------------------------------

class ProtocolLinkTest : public ::testing::Test
{
protected:
    // Besides the framework, the looping tests call this between rounds, so it has to bear being
    // run twice and before a protocol exists; errors from closing are ignored for the same reason.
    void TearDown() override
    {
        if (m_protocol)
            m_protocol->disconnect();
        std::error_code ignored;
        m_peer.close(ignored);
        m_acceptor.close(ignored);
        // The condition never holds, so this runs the loop for the full 30 ms and lets the
        // handlers cancelled by the closing finish before the next round or the end of the
        // fixture.
        pollUntil([] { return false; }, 30ms);
    }

    // Connects a protocol in the profile and takes the world-name line.
    void open(const Profile& profile)
    {
        m_protocol = std::make_shared<TestProtocol>();
        if (profile.checksum)
            m_protocol->enableChecksum();
        // Cipher and key are in place before connecting, since the first framed message may follow
        // as soon as the link is up.
        m_protocol->enableXteaEncryption();
        m_protocol->setXteaKey(kKey[0], kKey[1], kKey[2], kKey[3]);
        bool accepted = false;
        m_acceptor.async_accept(m_peer, [&](const std::error_code& error) { accepted = !error; });
        m_protocol->connect("127.0.0.1", m_acceptor.local_endpoint().port());
        EXPECT_TRUE(m_protocol->isConnecting());
        // A failed ASSERT returns only from open; the calling test carries on with a link that is
        // not ready.
        ASSERT_TRUE(pollUntil([&] { return accepted && m_protocol->connects == 1; }));
        EXPECT_TRUE(m_protocol->isConnected());
        EXPECT_GE(m_protocol->getElapsedTicksSinceLastRead(), 0);
        // These six bytes must be taken off the stream here, or peerReceiveFrame would read their
        // start as a size field.
        if (sequenced(profile)) {
            EXPECT_EQ(peerReceive(6), toBytes("Arden\n")) << "the world's name leaves unframed";
        }
    }

    Bytes peerReceive(size_t size)
    {
        Bytes data(size);
        bool done = false;
        // Reads asynchronously because the client's handlers run on this same thread: a blocking
        // read would wait for bytes that only the loop can send. On failure the result is empty.
        asio::async_read(m_peer, asio::buffer(data), [&](const std::error_code& error, size_t) {
            done = true;
            if (error)
                data.clear();
        });
        EXPECT_TRUE(pollUntil([&] { return done; }));
        return data;
    }

    ClientFrame peerReceiveFrame(const Profile& profile)
    {
        const Bytes size = peerReceive(2);
        // Checked access makes an empty result from a failed read throw, where plain indexing
        // would read past the end.
        const size_t field = size_t(size.at(0)) | size_t(size.at(1)) << 8;
        const size_t body = profile.version >= kPaddedFrameVersion ? 8 * field + 4 : field;
        return readClientFrame(profile, peerReceive(body));
    }

    // Writes directly without running the loop, so the client takes no notice of the bytes until
    // the next poll.
    void peerSend(const Bytes& data) { asio::write(m_peer, asio::buffer(data)); }

    bool peerSeesTheEnd()
    {
        uint8_t byte = 0;
        bool ended = false;
        // Only an orderly end of the stream counts. Another error or a stray byte leaves the flag
        // down, and the poll then fails at its time limit.
        m_peer.async_read_some(asio::buffer(&byte, 1),
                               [&](const std::error_code& error, size_t) { ended = error == asio::error::eof; });
        return pollUntil([&] { return ended; });
    }

    ScopedWorldName m_world{"Arden"};
    // Port 0 lets the system pick a free port, which the tests read back through local_endpoint.
    asio::ip::tcp::acceptor m_acceptor{g_ioService, {asio::ip::address_v4::loopback(), 0}};
    asio::ip::tcp::socket m_peer{g_ioService};
    std::shared_ptr<TestProtocol> m_protocol;
};

TEST_F(ProtocolLinkTest, ExchangesFramesInEveryProfile)
{
    for (const Profile& profile : {kChecksumXtea, kSequenceDeflate, kPadding}) {
        SCOPED_TRACE(profile.name);
        ScopedClientVersion version(profile.version);
        open(profile);

        m_protocol->send(message("hello"));
        // Both messages are sent before the peer reads, so they must arrive as two separate frames
        // in order, numbered 0 and 1 where the profile is sequenced.
        m_protocol->send(message("again, longer"));
        const ClientFrame first = peerReceiveFrame(profile);
        const ClientFrame second = peerReceiveFrame(profile);
        EXPECT_EQ(first.payload, "hello");
        EXPECT_EQ(second.payload, "again, longer");
        if (sequenced(profile)) {
            EXPECT_EQ(first.word, 0u) << "the raw world-name line takes no number";
            EXPECT_EQ(second.word, 1u);
        }

        peerSend(serverFrame(profile, "welcome", profile.compress));
        peerSend(serverFrame(profile, std::string(300, 'm'), profile.compress));
        // Not deflated even in the deflate profile: compression is told by the top bit of each
        // frame's own word, not settled once for the link.
        peerSend(serverFrame(profile, "as it is", false));
        ASSERT_TRUE(pollUntil([&] { return m_protocol->received.size() == 3; }));
        EXPECT_EQ(m_protocol->received, (std::vector<std::string>{"welcome", std::string(300, 'm'), "as it is"}));
        EXPECT_TRUE(m_protocol->errors.empty());

        // Ends this round by hand; the closed peer and acceptor are then replaced so that open can
        // accept on a new port.
        TearDown();
        m_peer = asio::ip::tcp::socket(g_ioService);
        m_acceptor = asio::ip::tcp::acceptor(g_ioService, {asio::ip::address_v4::loopback(), 0});
    }
}

TEST_F(ProtocolLinkTest, ABrokenFrameEndsTheLinkAndTheLoopGoesOn)
{
    struct Case
    {
        const char* name;
        const Profile& profile;
        Bytes frame;
        const char* logged;
    };
    // The first body has two bytes, fewer than its four-byte word. The block count is 0x2000 =
    // 8192, or 8 * 8192 + 4 = 65540 bytes, and is refused from the size field alone, so no body is
    // sent. The padding frame claims 200 bytes while only 8 were deciphered.
    const Case cases[] = {
        {"a body too short for its sequence word", kSequenceDeflate, Bytes{2, 0, 1, 2}, "malformed network message"},
        {"a block count past the limit", kPadding, Bytes{0x00, 0x20}, "invalid packet size = 65540"},
        {"a padding count past the deciphered bytes", kPadding, serverFrame(kPadding, "abc", false, 200),
         "failed to decrypt message"},
        {"a zero size", kChecksumXtea, Bytes{0, 0}, "invalid packet size = 0"},
        {"a wrong checksum", kChecksumXtea,
         [] {
             Bytes frame = serverFrame(kChecksumXtea, "abc", false);
             // Flips one bit of the last enciphered byte after the checksum was computed, so the
             // size field and the checksum stay as they were and only the comparison can fail.
             frame.back() ^= 1;
             return frame;
         }(),
         "got a network message with invalid checksum, header: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedClientVersion version(c.profile.version);
        open(c.profile);
        // Made after the link is open, so that only lines logged because of the broken frame count
        // as new.
        LogCapture log;
        peerSend(c.frame);
        ASSERT_TRUE(pollUntil([&] { return !m_protocol->errors.empty(); }));
        EXPECT_EQ(m_protocol->errors, std::vector<std::error_code>{std::make_error_code(std::errc::protocol_error)});
        EXPECT_TRUE(log.hasError(c.logged));
        EXPECT_FALSE(m_protocol->isConnected());
        EXPECT_TRUE(peerSeesTheEnd()) << "the server hears that the link ended";

        // The loop still runs what is posted to it.
        bool ran = false;
        asio::post(g_ioService, [&] { ran = true; });
        EXPECT_TRUE(pollUntil([&] { return ran; }));

        TearDown();
        m_peer = asio::ip::tcp::socket(g_ioService);
        m_acceptor = asio::ip::tcp::acceptor(g_ioService, {asio::ip::address_v4::loopback(), 0});
    }
}

TEST_F(ProtocolLinkTest, DisconnectingStopsDeliveryAndAProtocolConnectsAgain)
{
    ScopedClientVersion version(kPadding.version);
    open(kPadding);
    peerSend(serverFrame(kPadding, "late", false));
    // No poll has run since the frame was written, so it is still undelivered when the protocol
    // disconnects.
    m_protocol->disconnect();
    EXPECT_FALSE(m_protocol->isConnected());
    EXPECT_EQ(m_protocol->getElapsedTicksSinceLastRead(), -1);
    // Nothing is supposed to happen, so the test can only give the loop 50 ms in which a late
    // delivery would show up.
    pollUntil([] { return false; }, 50ms);
    EXPECT_TRUE(m_protocol->received.empty());

    // The same protocol connects again.
    asio::ip::tcp::socket again(g_ioService);
    bool accepted = false;
    m_acceptor.async_accept(again, [&](const std::error_code& error) { accepted = !error; });
    m_protocol->connect("127.0.0.1", m_acceptor.local_endpoint().port());
    EXPECT_TRUE(pollUntil([&] { return accepted && m_protocol->connects == 2; }));
    EXPECT_TRUE(m_protocol->isConnected());

    // A protocol dropped while connecting raises nothing afterwards.
    auto dropped = std::make_shared<TestProtocol>();
    dropped->connect("127.0.0.1", m_acceptor.local_endpoint().port());
    // Looked at after polling, so the handlers of the abandoned connect have had their turn; one
    // that still owned the protocol would keep this pointer alive.
    std::weak_ptr<TestProtocol> watch = dropped;
    dropped.reset();
    pollUntil([] { return false; }, 50ms);
    EXPECT_TRUE(watch.expired());
}

TEST_F(ProtocolLinkTest, ALinkLeftWhileConnectingReportsNothing)
{
    ScopedClientVersion version(kChecksumXtea.version);
    // A second listener lets the test tell the abandoned link from the current one by which accept
    // completes.
    asio::ip::tcp::acceptor other(g_ioService, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket left(g_ioService);
    bool leftAccepted = false, accepted = false;
    other.async_accept(left, [&](const std::error_code& error) { leftAccepted = !error; });
    m_acceptor.async_accept(m_peer, [&](const std::error_code& error) { accepted = !error; });

    m_protocol = std::make_shared<TestProtocol>();
    m_protocol->connect("127.0.0.1", other.local_endpoint().port());
    // Follows the first connect without a poll between them, so that one is still pending when it
    // is replaced.
    m_protocol->connect("127.0.0.1", m_acceptor.local_endpoint().port());
    // Accepts one or more connects, so that a second report fails at the exact check below and not
    // as a time-out here.
    ASSERT_TRUE(pollUntil([&] { return leftAccepted && accepted && m_protocol->connects >= 1; }));
    pollUntil([] { return false; }, 50ms);
    EXPECT_EQ(m_protocol->connects, 1) << "only the current link reports its connect";
    EXPECT_TRUE(m_protocol->errors.empty());
}

TEST_F(ProtocolLinkTest, ARecorderKeepsPayloadsBeforeFramingAndAfterUnframing)
{
    // The recorder writes into a "records" directory under the current directory, so the test
    // works in a temporary one.
    const testsupport::TempCurrentDir dir("corvanth-link-record");
    {
        ScopedClientVersion version(kSequenceDeflate.version);
        open(kSequenceDeflate);
        m_protocol->setRecorder(std::make_shared<PacketRecorder>("link.rec"));
        m_protocol->send(message("login"));
        m_protocol->send(message("move"));
        peerReceiveFrame(kSequenceDeflate);
        peerReceiveFrame(kSequenceDeflate);
        peerSend(serverFrame(kSequenceDeflate, "welcome", true));
        ASSERT_TRUE(pollUntil([&] { return m_protocol->received.size() == 1; }));
    }
    std::vector<std::string> lines;
    std::ifstream record(std::filesystem::path("records") / "link.rec");
    // Keeps the direction and the last field, the payload in hex, and drops the part between.
    // "6d6f7665" is "move" and the long one is "welcome", in clear although it was deflated and
    // enciphered on the link.
    for (std::string line; std::getline(record, line);)
        lines.push_back(line.substr(0, 1) + line.substr(line.rfind(' ')));
    EXPECT_EQ(lines, (std::vector<std::string>{"> 6d6f7665", "< 77656c636f6d65"}))
        << "the first message sent (the login) is left out";
}

// A message with no room left for its frame fails before the recorder sees
// it: the record and the link both carry only what went.
TEST_F(ProtocolLinkTest, AMessageWithNoRoomForItsFrameIsNeitherRecordedNorSent)
{
    const testsupport::TempCurrentDir dir("corvanth-link-full");
    for (const Profile& profile : {kChecksumXtea, kSequenceDeflate, kPadding}) {
        SCOPED_TRACE(profile.name);
        // The three rounds share one directory, so the version in the name, as in full1100.rec,
        // keeps their records apart.
        const std::string record = std::string("full") + std::to_string(profile.version) + ".rec";
        {
            ScopedClientVersion version(profile.version);
            open(profile);
            // "move" is the first message this recorder sees and is expected in the file, so the
            // mode must not drop the first message as the recorder in the test above does.
            m_protocol->setRecorder(std::make_shared<PacketRecorder>(record, PacketRecorder::LeftOut::Marked));
            auto full = std::make_shared<OutputMessage>();
            // Leaves one byte of room, while the three profiles need at least two for padding, as
            // the room table in the frame tests shows.
            full->addBytes(std::string(netmsg::kBufferSize - full->getHeaderReserve() - 1, 'f'));
            EXPECT_THROW(m_protocol->send(full), stdext::exception);
            m_protocol->send(message("move"));
            EXPECT_EQ(peerReceiveFrame(profile).payload, "move") << "the full message never went";
            // The protocol gives up its recorder before the file is read below.
            m_protocol->setRecorder(nullptr);
        }
        std::vector<std::string> lines;
        std::ifstream file(std::filesystem::path("records") / record);
        // The direction and the payload's first bytes.
        for (std::string line; std::getline(file, line);)
            lines.push_back(line.substr(0, 1) + line.substr(line.rfind(' '), 17));
        EXPECT_EQ(lines, (std::vector<std::string>{"> 6d6f7665"}));

        TearDown();
        m_peer = asio::ip::tcp::socket(g_ioService);
        m_acceptor = asio::ip::tcp::acceptor(g_ioService, {asio::ip::address_v4::loopback(), 0});
    }
}

// --- Through the relay -----------------------------------------------------------

class ProtocolRelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProxyLimits limits;
        limits.linkCheckInterval = 10ms;
        limits.sessionCheckInterval = 5ms;
        g_proxy.setLimits(limits);
        g_proxy.init();
    }
    void TearDown() override
    {
        g_proxy.clear();
        g_proxy.terminate();
    }

    nettest::Events m_events;
};

TEST_F(ProtocolRelayTest, FramesTravelThroughARelaySession)
{
    ScopedClientVersion version(kSequenceDeflate.version);
    ScopedWorldName world("Arden");
    nettest::FakeRelay relay(m_events);
    g_proxy.addProxy("127.0.0.1", relay.port(), 10);

    auto protocol = std::make_shared<TestProtocol>();
    protocol->enableXteaEncryption();
    protocol->setXteaKey(kKey[0], kKey[1], kKey[2], kKey[3]);
    protocol->connect("127.0.0.1", 7171);
    // Unlike a direct link, no polling is needed here: onConnect has already run inside connect.
    EXPECT_EQ(protocol->connects, 1) << "a relay session is open before connect returns";
    EXPECT_TRUE(protocol->isConnected());
    EXPECT_FALSE(protocol->isConnecting());
    EXPECT_EQ(protocol->getElapsedTicksSinceLastRead(), -1);
    protocol->send(message("hello"));

    // The session's open frame, the world-name line, then the framed message.
    auto sessionFrames = [&] {
        return m_events.read([&] {
            std::vector<Bytes> frames;
            // The four bytes at offset 2 hold the session's id; frames with id 0 belong to no
            // session and are passed over.
            for (const auto& received : relay.frames())
                if (nettest::get32(received.frame, 2) != 0)
                    frames.push_back(received.frame);
            return frames;
        });
    };
    // The frames are counted here directly, since calling sessionFrames would enter m_events.read
    // from within waitFor.
    ASSERT_TRUE(m_events.waitFor([&] {
        size_t count = 0;
        for (const auto& received : relay.frames())
            count += nettest::get32(received.frame, 2) != 0;
        return count >= 3;
    }));
    const auto frames = sessionFrames();
    const uint32_t session = nettest::get32(frames[0], 2);
    EXPECT_EQ(Bytes(frames[1].begin() + 14, frames[1].end()), toBytes("Arden\n"));
    // The first 14 bytes are the relay's own header. What follows is the client's frame with its
    // size field, two bytes that readClientFrame expects to be gone already.
    const Bytes framed(frames[2].begin() + 14, frames[2].end());
    EXPECT_EQ(readClientFrame(kSequenceDeflate, Bytes(framed.begin() + 2, framed.end())).payload, "hello");

    const Bytes reply = serverFrame(kSequenceDeflate, "welcome", true);
    relay.write(nettest::relayFrame(session, 1, 0, reply));
    ASSERT_TRUE(pollUntil([&] { return protocol->received.size() == 1; }));
    EXPECT_EQ(protocol->received[0], "welcome");

    // A frame with 0xFFFFFFFF and no payload closes the session, which the protocol must report as
    // an ordinary end of stream.
    relay.write(nettest::relayFrame(session, 0xFFFFFFFF, 0));
    ASSERT_TRUE(pollUntil([&] { return !protocol->errors.empty(); }));
    EXPECT_EQ(protocol->errors[0], asio::error::eof);
    EXPECT_FALSE(protocol->isConnected());
}

TEST_F(ProtocolRelayTest, APacketQueuedForADroppedProtocolIsLetGo)
{
    ScopedClientVersion version(kPadding.version);
    auto protocol = std::make_shared<TestProtocol>();
    protocol->connect("proxy", 7171);
    std::weak_ptr<TestProtocol> watch = protocol;
    // Hands the packet over directly, without a relay. No poll runs before the protocol is
    // dropped, so the packet is still waiting at that point.
    protocol->onProxyPacket(std::make_shared<Bytes>(serverFrame(kPadding, "x", false)));
    protocol.reset();
    EXPECT_TRUE(watch.expired()) << "a queued packet does not keep the protocol";
    // Now the queued work runs with its protocol gone and must do nothing.
    pollUntil([] { return false; }, 30ms);
}

// --- From a record ---------------------------------------------------------------

class ProtocolReplayTest : public ::testing::Test
{
protected:
    // The fixture's members exist before SetUp runs, so this already loads the manual time into
    // the clock.
    void SetUp() override { g_clock.update(); }
    void TearDown() override { g_clock.update(); }
    // The order matters: time moves first, the clock takes it over, the dispatcher then runs the
    // events that have become due, and last the network handlers get one poll.
    void advance(int64_t millis)
    {
        m_time.advanceMillis(millis);
        g_clock.update();
        g_dispatcher.poll();
        pollUntil([] { return true; });
    }

    testsupport::TempCurrentDir m_dir{"corvanth-replay"};
    stdext::ManualTimeSource m_time{5'000'000};
    // Refers to m_time and so has to be declared after it, which also makes it go first on
    // destruction.
    stdext::ScopedTimeSource m_installed{m_time};
};

TEST_F(ProtocolReplayTest, ARecordStandsInForTheServer)
{
    ScopedClientVersion version(kPadding.version);
    std::filesystem::create_directories("records");
    const Bytes first = toBytes("hello"), second = toBytes("bye");
    // The unnamed stream closes at the end of this statement, so the record is complete on disk
    // before the player opens it.
    std::ofstream("records/session.rec") << records::formatLine('<', 10, first) << "\n"
                                         << records::formatLine('<', 20, second) << "\n";

    auto protocol = std::make_shared<TestProtocol>();
    auto player = std::make_shared<PacketPlayer>("session.rec");
    protocol->playRecord(player);
    EXPECT_EQ(protocol->connects, 1);
    EXPECT_FALSE(protocol->isConnected()) << "a replay has neither a connection nor a relay session";
    EXPECT_EQ(protocol->getElapsedTicksSinceLastRead(), -1);
    protocol->send(message("login"));

    // Goes past both recorded times, 10 and 20, so one step delivers both messages in their order.
    advance(50);
    EXPECT_EQ(protocol->received, (std::vector<std::string>{"hello", "bye"}));
    advance(50);
    ASSERT_EQ(protocol->errors.size(), 1u);
    EXPECT_EQ(protocol->errors[0], asio::error::eof);

    std::weak_ptr<TestProtocol> watch = protocol;
    // The local player is still alive here, so the check also shows that an ended player does not
    // own the protocol.
    protocol.reset();
    EXPECT_TRUE(watch.expired()) << "the ended replay holds nothing of the protocol";
}

} // namespace
