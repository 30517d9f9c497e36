/*
 * Checks the XTEA cipher, its two frame layouts and the message inflater against known bytes.
 * encrypted and decrypted work on bare blocks, so the frame tests can look into what
 * XteaCipher::encrypt wrote and can build regions for decrypt. receive loads such a region into an
 * InputMessage, and unread takes out what is left to read. The decompression tests get their input
 * from one Python run, and feed several packets to the same MessageInflater because its mode and
 * stream state carry over from packet to packet.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/xtea_cipher.h"
#include "net_test_support.h"

namespace {

using nettest::bytes;
using nettest::LogCapture;
using nettest::ScopedClientVersion;

// Written highest byte first, the four words hold the bytes 00 to 0F in order. The cipher bytes
// expected by the vector test depend on this key.
const XteaCipher::Key kKey{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F};

// Enciphers its own copy in place, so the caller's string stays as it was. The callers here pass
// whole 8-byte blocks.
std::string encrypted(std::string plain, const XteaCipher::Key& key = kKey)
{
    XteaCipher::encryptBlocks(reinterpret_cast<uint8_t*>(plain.data()), plain.size(), key);
    return plain;
}

std::string decrypted(std::string data, const XteaCipher::Key& key = kKey)
{
    XteaCipher::decryptBlocks(reinterpret_cast<uint8_t*>(data.data()), data.size(), key);
    return data;
}

// A received frame whose header of `headerSize` bytes has been read: the
// enciphered region follows at the read position.
void receive(InputMessage& message, uint16_t headerSize, const std::string& region)
{
    // The tests reuse one message for several frames, so each frame starts from a reset.
    message.reset();
    message.setHeaderSize(headerSize);
    message.fillBuffer(reinterpret_cast<const uint8_t*>(region.data()), uint32_t(region.size()));
}

// Cuts off what has been read already, which leaves the payload alone once decrypt has moved past
// the inner length or the padding count.
std::string unread(InputMessage& message)
{
    return message.getBuffer().substr(size_t(message.getReadSize()));
}

TEST(XteaCipherTest, PublishedVectorWithLittleEndianWords)
{
    // The published vector has big-endian words; each word's bytes are swapped here.
    const std::string plain = bytes({0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45});
    // The plain bytes 44 43 42 41, read lowest byte first, form the word 0x41424344.
    const std::string cipher = bytes({0xD0, 0xF3, 0x7D, 0x49, 0xB5, 0x2C, 0x61, 0x72});
    EXPECT_EQ(encrypted(plain), cipher);
    EXPECT_EQ(decrypted(cipher), plain);
}

TEST(XteaCipherTest, ManyBlocksAtOnceEqualBlockByBlock)
{
    const XteaCipher::Key key{0xDEADBEEF, 1, 0x80000000, 0x12345678};
    // The counts lie on both sides of 8 and beyond 16 and 32, so code that takes several blocks at
    // a time is tested on its leftover blocks too. Zero checks that an empty string stays empty.
    for (const size_t blocks : {0, 1, 7, 8, 9, 17, 33}) {
        std::string plain(blocks * 8, 0);
        // The factor is odd, so the byte pattern repeats only after 256 bytes, and two blocks
        // swapped among the first 32 would show.
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = char(i * 131 + 7);
        std::string oneByOne;
        for (size_t b = 0; b < blocks; ++b)
            oneByOne += encrypted(plain.substr(b * 8, 8), key);
        EXPECT_EQ(encrypted(plain, key), oneByOne) << blocks;
        EXPECT_EQ(decrypted(oneByOne, key), plain) << blocks;
    }
}

TEST(XteaCipherTest, InnerLengthFrameUpTo1404)
{
    ScopedClientVersion version(1404);
    XteaCipher cipher;
    cipher.setKey(kKey);
    OutputMessage out;
    out.addBytes("abcde");
    cipher.encrypt(out);
    // The inner length takes 2 bytes and the text 5; the sum of 7 is filled up to one block of 8
    // with a zero byte.
    ASSERT_EQ(out.getMessageSize(), 8u);
    EXPECT_EQ(decrypted(out.getBuffer()), bytes({5, 0, 'a', 'b', 'c', 'd', 'e', 0}));

    InputMessage in;
    receive(in, 2, out.getBuffer());
    ASSERT_TRUE(cipher.decrypt(in));
    EXPECT_EQ(unread(in), "abcde");
    // The payload begins right at the end of the header reserve, although a 2-byte inner length
    // came before it.
    EXPECT_EQ(in.getReadPos(), in.getHeaderReserve());

    // The largest inner length one block can hold: 2 + 6 = 8, with no padding left.
    receive(in, 2, encrypted(bytes({6, 0, 1, 2, 3, 4, 5, 6})));
    ASSERT_TRUE(cipher.decrypt(in));
    EXPECT_EQ(unread(in), bytes({1, 2, 3, 4, 5, 6}));

    LogCapture log;
    // An inner length of 7 would need 9 bytes where 8 were deciphered.
    receive(in, 2, encrypted(bytes({7, 0, 1, 2, 3, 4, 5, 6})));
    EXPECT_FALSE(cipher.decrypt(in));
    EXPECT_TRUE(log.hasError("invalid decrypted network message"));
    // Twelve bytes are not a whole number of blocks. The different error text shows that the size
    // is refused before the inner length is looked at.
    receive(in, 2, std::string(12, 'x'));
    EXPECT_FALSE(cipher.decrypt(in));
    EXPECT_TRUE(log.hasError("invalid encrypted network message"));
    // Zero is a multiple of 8, so an empty region passes the size check and fails later, by an
    // exception instead of a false result.
    receive(in, 2, "");
    EXPECT_THROW(cipher.decrypt(in), stdext::exception) << "no inner length to read";
}

TEST(XteaCipherTest, PaddingCountFrameFrom1405)
{
    ScopedClientVersion version(1405);
    XteaCipher cipher;
    cipher.setKey(kKey);
    OutputMessage out;
    out.addBytes("twelve bytes");
    // Must come before encrypt, so that the count is enciphered together with the payload.
    out.writePaddingAmount();
    cipher.encrypt(out);
    ASSERT_EQ(out.getMessageSize(), 16u);
    // The count leads the region: 1 + 12 = 13 bytes are filled up to 16, which gives 3. The
    // comparison stops after 13 bytes and leaves the content of the padding open.
    EXPECT_EQ(decrypted(out.getBuffer()).substr(0, 13), "\x03twelve bytes");

    InputMessage in;
    receive(in, 1, out.getBuffer());
    ASSERT_TRUE(cipher.decrypt(in));
    EXPECT_EQ(unread(in), "twelve bytes");

    // A count larger than what was deciphered fails instead of wrapping the size.
    LogCapture log;
    // The count itself takes one of the 16 bytes, so 15 is the highest valid value and leaves an
    // empty payload. 16 and 255 ask for more than there is.
    for (const int padding : {15, 16, 255}) {
        std::string region(16, 0);
        region[0] = char(padding);
        receive(in, 1, encrypted(region));
        EXPECT_EQ(cipher.decrypt(in), padding == 15) << padding;
    }
    EXPECT_TRUE(log.hasError("invalid decrypted network message"));
}

TEST(XteaCipherTest, GeneratedKeysDiffer)
{
    // Two separate objects, so a fixed key or one shared between instances would fail the test.
    XteaCipher a, b;
    a.generateKey();
    b.generateKey();
    EXPECT_NE(a.getKey(), b.getKey());
}

// ---------------------------------------------------------------------------
// Decompression, with raw-deflate fixtures made by Python's zlib.

struct Fixtures
{
    // The big stream inflates to 65529 bytes, which the test of the size limit relies on.
    std::string first, second, big;       // each a complete raw-deflate stream
    // partOne keeps the 4-byte marker 00 00 FF FF of its sync flush; partTwoStripped has lost it
    // and can be read only after partOne, in the same stream.
    std::string partOne, partTwoStripped; // one stream cut at sync flushes
    std::string unfinished;               // a stream cut before its end
};

// Takes two digits a step. A single character left at the end, such as a carriage return, is
// ignored.
std::string fromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

const Fixtures& fixtures()
{
    // Built on first use and kept. If the lambda throws, the static stays uninitialised and the
    // next call tries again.
    static const Fixtures s_fixtures = [] {
        // The script is passed to the shell between double quotes, so it must contain none itself.
        // The raw string leaves the backslashes for Python to read, and the lines start at the
        // left edge because Python cares about indentation.
        const char* script = R"(
import zlib
def whole(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
s = zlib.compressobj(6, zlib.DEFLATED, -15)
one = s.compress(b'first packet of the stream ' * 3) + s.flush(zlib.Z_SYNC_FLUSH)
two = s.compress(b'second packet, same dictionary') + s.flush(zlib.Z_SYNC_FLUSH)
assert one.endswith(b'\x00\x00\xff\xff') and two.endswith(b'\x00\x00\xff\xff')
u = zlib.compressobj(6, zlib.DEFLATED, -15)
unfinished = u.compress(b'never finished') + u.flush(zlib.Z_SYNC_FLUSH)
for part in (whole(b'hello, world'), whole(b'another packet ' * 10), whole(b'z' * 65529),
             one, two[:-4], unfinished):
    print(part.hex())
)";
        const auto output = testsupport::commandOutput("python3 -c \"" + std::string(script) + "\"");
        if (!output)
            throw std::runtime_error("python3 could not make the fixtures");
        std::istringstream lines(*output);
        std::vector<std::string> parts;
        for (std::string line; std::getline(lines, line);)
            parts.push_back(fromHex(line));
        if (parts.size() != 6)
            throw std::runtime_error("unexpected fixture output");
        // The order of the printed lines must match the order of the struct's members, as they are
        // filled by position.
        return Fixtures{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
    }();
    return s_fixtures;
}

// An empty optional means the packet was refused, which keeps a refusal apart from an empty text.
// After success the read position must stand at the start of the inflated text.
std::optional<std::string> inflated(MessageInflater& inflater, const std::string& payload)
{
    InputMessage message;
    message.setBuffer(payload);
    if (!inflater.inflate(message))
        return std::nullopt;
    EXPECT_EQ(message.getReadSize(), 0);
    return message.getBuffer();
}

TEST(MessageInflaterTest, CompleteStreamsChooseOneStreamPerPacket)
{
    MessageInflater inflater;
    EXPECT_EQ(inflated(inflater, fixtures().first), "hello, world");
    EXPECT_EQ(inflater.getMode(), MessageInflater::Mode::PerPacket);
    EXPECT_EQ(inflated(inflater, fixtures().second), [] {
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += "another packet ";
        return text;
    }());

    LogCapture log;
    // Like partOne, this packet stops at a sync flush, but the mode is settled by now, so a stream
    // without its end counts as an error.
    EXPECT_EQ(inflated(inflater, fixtures().unfinished), std::nullopt);
    EXPECT_TRUE(log.hasError("failed to decompress message - "));
    EXPECT_EQ(inflater.getMode(), MessageInflater::Mode::PerPacket);
    // The bad packet leaves the stream ready for the next one.
    EXPECT_EQ(inflated(inflater, fixtures().first), "hello, world");
    EXPECT_EQ(inflated(inflater, "garbage!"), std::nullopt);
    EXPECT_EQ(inflated(inflater, fixtures().first), "hello, world");
}

TEST(MessageInflaterTest, ContinuousStreamKeepsItsFirstPacket)
{
    std::string first;
    for (int i = 0; i < 3; ++i)
        first += "first packet of the stream ";
    for (const bool stripped : {false, true}) {
        // Each round needs a new inflater, since the second packet must follow directly on the
        // first in the stream.
        MessageInflater inflater;
        EXPECT_EQ(inflated(inflater, fixtures().partOne), first);
        EXPECT_EQ(inflater.getMode(), MessageInflater::Mode::Continuous);
        // With its marker or without: a doubled marker would break the stream.
        const std::string second =
            stripped ? fixtures().partTwoStripped : fixtures().partTwoStripped + bytes({0, 0, 0xFF, 0xFF});
        EXPECT_EQ(inflated(inflater, second), "second packet, same dictionary") << stripped;
    }
}

TEST(MessageInflaterTest, ContinuousStreamFailures)
{
    MessageInflater inflater;
    ASSERT_TRUE(inflated(inflater, fixtures().partOne));
    LogCapture log;
    // The marker alone carries no text, and an output of zero bytes is refused.
    EXPECT_EQ(inflated(inflater, bytes({0, 0, 0xFF, 0xFF})), std::nullopt);
    EXPECT_TRUE(log.hasError("invalid size of decompressed message - 0"));
    EXPECT_EQ(inflated(inflater, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF})), std::nullopt);
    EXPECT_TRUE(log.hasError("failed to decompress message - "));
    EXPECT_EQ(inflater.getMode(), MessageInflater::Mode::Continuous) << "the mode never goes back";
}

TEST(MessageInflaterTest, OutputLongerThanTheRoomBehindTheReserveIsRefused)
{
    MessageInflater inflater;
    InputMessage message;
    // The payload inflates to 65529 bytes, one more than 65536 - 8 = 65528.
    message.setBuffer(fixtures().big);
    EXPECT_EQ(testsupport::errorOf([&] { inflater.inflate(message); }), "InputMessage max buffer size reached");

    // The marker must fit behind the payload too.
    MessageInflater continuous;
    ASSERT_TRUE(inflated(continuous, fixtures().partOne));
    // This payload leaves 2 bytes free, too few for the 4-byte marker that a continuous stream
    // gets appended when it lacks one.
    message.setBuffer(std::string(65536 - 8 - 2, 'x'));
    EXPECT_EQ(testsupport::errorOf([&] { continuous.inflate(message); }), "InputMessage max buffer size reached");
}

} // namespace
