/*
 * Pins down the byte layout and the limits of the network messages. Tests fill an InputMessage or
 * an OutputMessage, then compare its bytes, positions and exact error texts; several build the
 * input with an OutputMessage and read it back. Both kinds work on a 65536-byte buffer whose front
 * is reserved for headers that are prepended later, and the size of that reserve depends on the
 * global client version. The last tests check the RSA block in both directions against the openssl
 * tool, using a key shared by their suite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/crypto/crypt.h"
#include "core/rsa_test_key.h"
#include "core/stdext/exception.h"
#include "core/test_support.h"
#include "net/input_message.h"
#include "net/output_message.h"
#include "net_test_support.h"

namespace {

using nettest::bytes;
using nettest::ScopedClientVersion;
using testsupport::errorOf;

const std::string kEof = "InputMessage eof reached";
const std::string kInputFull = "InputMessage max buffer size reached";
const std::string kOutputFull = "OutputMessage max buffer size reached";

TEST(MessageReserveTest, FollowsTheClientVersion)
{
    struct Case
    {
        uint16_t version;
        uint8_t reserve;
    };
    // The reserve changes between 1404 and 1405, from 8 bytes to 7, so both sides of that step are
    // listed. Version 0 counts as old.
    for (const Case c : {Case{0, 8}, Case{1200, 8}, Case{1404, 8}, Case{1405, 7}, Case{1412, 7}}) {
        ScopedClientVersion version(c.version);
        EXPECT_EQ(InputMessage().getHeaderReserve(), c.reserve) << c.version;
        OutputMessage out;
        EXPECT_EQ(out.getHeaderReserve(), c.reserve) << c.version;
        EXPECT_EQ(out.getWritePos(), c.reserve) << c.version;
    }
    // A message keeps its reserve until it is reset.
    OutputMessage out;
    // The message above was built under the earlier version, so it still reports 8 here and takes
    // the new 7 only on reset.
    ScopedClientVersion later(1405);
    EXPECT_EQ(out.getHeaderReserve(), 8);
    out.reset();
    EXPECT_EQ(out.getHeaderReserve(), 7);
}

TEST(InputMessageTest, ReadsEveryWidthLittleEndianAtEveryPosition)
{
    const std::string data = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B});
    // Starting at 0, 1 and 2 puts the wide reads on unaligned addresses. Eleven bytes are enough
    // for the last round: 2 skipped, 8 read, 1 left over.
    for (size_t start = 0; start < 3; ++start) {
        InputMessage message;
        message.setBuffer(data);
        message.skipBytes(uint32_t(start));
        // The cast through uint8_t keeps a byte from being sign-extended before it is shifted. At
        // start 1 the 16-bit value is 0x02 | 0x03 << 8 = 0x0302.
        const auto b = [&](size_t i) { return uint64_t(uint8_t(data[start + i])); };
        EXPECT_EQ(message.peekU8(), b(0));
        EXPECT_EQ(message.peekU16(), b(0) | b(1) << 8);
        EXPECT_EQ(message.peekU32(), b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
        uint64_t wide = 0;
        for (size_t i = 0; i < 8; ++i)
            wide |= b(i) << (8 * i);
        EXPECT_EQ(message.peekU64(), wide);
        EXPECT_EQ(message.getReadSize(), int(start)) << "peeks never move";
        EXPECT_EQ(message.getU64(), wide);
        EXPECT_EQ(message.getReadSize(), int(start) + 8);
        EXPECT_EQ(message.getUnreadSize(), int(data.size() - start - 8));
    }
}

TEST(InputMessageTest, FailedReadsLeaveThePosition)
{
    InputMessage empty;
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(errorOf([&] { empty.getU8(); }), kEof);
    EXPECT_EQ(empty.getUnreadSize(), 0);

    InputMessage message;
    message.setBuffer(bytes({1, 2, 3}));
    EXPECT_EQ(message.getU8(), 1);
    EXPECT_EQ(message.getU8(), 2);
    EXPECT_FALSE(message.eof());
    // One byte is left, too few for two or four. Neither read may consume it, and getU8 still
    // returns the 3 afterwards.
    EXPECT_EQ(errorOf([&] { message.getU16(); }), kEof);
    EXPECT_EQ(errorOf([&] { message.getU32(); }), kEof);
    EXPECT_EQ(message.getReadSize(), 2);
    EXPECT_EQ(message.getU8(), 3);
    EXPECT_TRUE(message.eof());
}

TEST(InputMessageTest, StringAndDoubleMovePastTheirLeadingField)
{
    InputMessage message;
    // The length says 5 but two characters follow. The length itself was read properly, so the
    // position stays behind it, at 2, instead of going back to 0.
    message.setBuffer(bytes({5, 0, 'a', 'b'}));
    EXPECT_EQ(errorOf([&] { message.getString(); }), kEof);
    EXPECT_EQ(message.getReadSize(), 2);

    message.setBuffer(bytes({3, 0, 'a', 'b', 'c', 9}));
    EXPECT_EQ(message.getString(), "abc");
    EXPECT_EQ(message.getU8(), 9);

    struct Case
    {
        uint8_t precision;
        uint32_t value;
        double expected;
    };
    // The value is stored with an offset of 0x7FFFFFFF and scaled by a power of ten: precision 2
    // and 0x7FFFFFFF + 1234 give 1234 / 100 = 12.34. The difference is taken as a signed 32-bit
    // number, so 0xFFFFFFFF becomes -2147483648 and not +2147483648.
    for (const Case c : {Case{0, 0, -2147483647.0}, Case{0, 0xFFFFFFFF, -2147483648.0}, Case{0, 0x7FFFFFFF, 0.0},
                         Case{2, 0x7FFFFFFF + 1234u, 12.34}}) {
        OutputMessage out;
        out.addU8(c.precision);
        out.addU32(c.value);
        message.setBuffer(out.getBuffer());
        EXPECT_DOUBLE_EQ(message.getDouble(), c.expected) << c.value;
    }
    // The precision byte is read, then two bytes remain where four are needed, so the position
    // ends at 1.
    message.setBuffer(bytes({2, 1, 2}));
    EXPECT_EQ(errorOf([&] { message.getDouble(); }), kEof);
    EXPECT_EQ(message.getReadSize(), 1);
}

TEST(InputMessageTest, ReadsNeverLeaveTheBuffer)
{
    // A message that claims more than the buffer holds: the buffer's end still stops reads.
    InputMessage message;
    message.setHeaderSize(0);
    // Lands on the last byte of the buffer, index 65535: a two-byte read must fail there while a
    // one-byte read works.
    message.skipBytes(65535 - message.getReadPos());
    message.setMessageSize(65536 - 8);
    EXPECT_EQ(errorOf([&] { message.getU16(); }), kEof);
    EXPECT_EQ(message.getU8(), 0);
    // 65536 does not fit in 16 bits. A narrower position would become 0 here, and the next read
    // would start over at the front of the buffer.
    EXPECT_EQ(message.getReadPos(), 65536u) << "the last byte does not wrap the position";
    EXPECT_EQ(errorOf([&] { message.getU8(); }), kEof);

    // Past the message but inside the buffer: the skip succeeds, the read fails.
    InputMessage shortMessage;
    shortMessage.setBuffer("ab");
    shortMessage.skipBytes(10);
    EXPECT_EQ(errorOf([&] { shortMessage.getU8(); }), kEof);
    // Outside the buffer: refused, the position stays.
    const uint32_t before = shortMessage.getReadPos();
    EXPECT_EQ(errorOf([&] { shortMessage.skipBytes(65535); }), kEof);
    EXPECT_EQ(shortMessage.getReadPos(), before);
}

TEST(InputMessageTest, TheReadPositionGoesBackOnlyInsideTheMessage)
{
    InputMessage message;
    message.setBuffer("abc");
    const uint32_t start = message.getReadPos();
    message.getU8();
    const uint32_t afterFirst = message.getReadPos();
    message.getU16();
    message.setReadPos(afterFirst);
    EXPECT_EQ(message.getU8(), 'b') << "read again from where it was";
    message.setReadPos(start + 3);
    EXPECT_TRUE(message.eof()) << "the message's end is a position";
    message.setReadPos(start);
    EXPECT_EQ(message.getReadSize(), 0);

    // Before the body (into the header reserve) or past the end: refused, the position stays.
    for (const uint32_t outside : {start - 1, start + 4, uint32_t(65536), uint32_t(-1)}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(
            errorOf([&] { message.setReadPos(outside); }),
            fmt::format("InputMessage read position {} outside the message ({} to {})", outside, start, start + 3));
        EXPECT_EQ(message.getReadPos(), start);
    }
}

TEST(InputMessageTest, LoadsRefuseWhatDoesNotFit)
{
    InputMessage message;
    // 65528 bytes are the most that fit behind the 8-byte reserve; one more is refused.
    const std::string most(65536 - 8, 'x');
    message.setBuffer(most);
    EXPECT_EQ(message.getMessageSize(), most.size());
    EXPECT_EQ(errorOf([&] { message.checkWrite(1); }), kInputFull);
    EXPECT_EQ(errorOf([&] { message.setBuffer(most + "y"); }), kInputFull);

    message.setBuffer("abc");
    EXPECT_EQ(message.getBuffer(), "abc");
    // Nothing has been read yet, so the two bytes overwrite "ab" and leave the "c". The size still
    // grows by two, from 3 to 5.
    message.fillBuffer(reinterpret_cast<const uint8_t*>("de"), 2);
    EXPECT_EQ(message.getBuffer().substr(0, 3), "dec") << "fillBuffer writes at the read position";
    EXPECT_EQ(message.getMessageSize(), 5u);
    // Nine bytes of header do not fit into a reserve of eight.
    EXPECT_EQ(errorOf([&] { message.setHeaderSize(9); }).empty(), false);
}

TEST(InputMessageTest, ChecksumCoversTheRestOfTheMessage)
{
    OutputMessage out;
    out.addString("Wikipedia");
    out.writeChecksum();
    InputMessage message;
    message.setBuffer(out.getBuffer());
    EXPECT_TRUE(message.readChecksum());
    EXPECT_EQ(message.getString(), "Wikipedia");

    std::string corrupt = out.getBuffer();
    // Flips one bit of the text and leaves the stored checksum as it was, so the two no longer
    // agree.
    corrupt.back() ^= 1;
    message.setBuffer(corrupt);
    EXPECT_FALSE(message.readChecksum());
    // Three bytes cannot hold the four-byte checksum, which is an error and not merely a mismatch.
    message.setBuffer("abc");
    EXPECT_EQ(errorOf([&] { message.readChecksum(); }), kEof);
}

TEST(ChecksumTest, KnownAdlerValues)
{
    OutputMessage wiki;
    wiki.addBytes("Wikipedia");
    wiki.writeChecksum();
    // The Adler-32 value of "Wikipedia" is 0x11E60398, stored with its lowest byte first. For
    // empty data the value is 1, because the low sum starts at 1 and the high one at 0.
    EXPECT_EQ(wiki.getBuffer().substr(0, 4), bytes({0x98, 0x03, 0xE6, 0x11}));
    OutputMessage empty;
    empty.writeChecksum();
    EXPECT_EQ(empty.getBuffer(), bytes({1, 0, 0, 0}));
}

TEST(OutputMessageTest, WritesEveryWidthLittleEndian)
{
    OutputMessage out;
    out.addU8(0x01);
    out.addU16(0x0302);
    out.addU32(0x07060504);
    out.addU64(0x0F0E0D0C0B0A0908ull);
    out.addString("hi");
    out.addPaddingBytes(2, 0xEE);
    // A count of zero or below adds nothing, so no 0xAA may show up in the result.
    out.addPaddingBytes(0, 0xAA);
    out.addPaddingBytes(-3, 0xAA);
    // The string is written as its 16-bit length, 2 and 0, followed by its characters. In total 1
    // + 2 + 4 + 8 + 4 + 2 = 21 bytes.
    EXPECT_EQ(out.getBuffer(), bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2, 0, 'h', 'i', 0xEE, 0xEE}));
    EXPECT_EQ(out.getMessageSize(), 21u);
    EXPECT_EQ(out.getWritePos(), 8u + 21u);
}

TEST(OutputMessageTest, FailedWritesWriteNothing)
{
    OutputMessage out;
    // The length check answers before the one for free space, which is why this text differs from
    // the others.
    EXPECT_EQ(errorOf([&] { out.addString(std::string(65537, 'x')); }), "string length > 65536");
    // Leaves exactly three bytes free. "ab" needs four with its length field, and the length alone
    // would still fit, so the space must be checked for both together or a stray length would stay
    // behind.
    out.addPaddingBytes(65536 - 8 - 3, 0);
    const std::string before = out.getBuffer();
    EXPECT_EQ(errorOf([&] { out.addString("ab"); }), kOutputFull);
    EXPECT_EQ(errorOf([&] { out.addU32(1); }), kOutputFull);
    EXPECT_EQ(errorOf([&] { out.addBytes("abcd"); }), kOutputFull);
    EXPECT_EQ(out.getBuffer(), before);
    // Two bytes and then one use up the three that were left, so the failed writes took no space.
    out.addU16(7);
    out.addU8(9);
    EXPECT_EQ(errorOf([&] { out.addU8(1); }), kOutputFull);
    EXPECT_EQ(errorOf([&] { out.setBuffer(std::string(65536 - 7, 'x')); }), kOutputFull);
}

TEST(OutputMessageTest, ScriptSettersStayInsideTheBuffer)
{
    OutputMessage out;
    out.addU32(1);
    // The end of the buffer is a valid position to stand on, but nothing can be written there.
    out.setWritePos(65536);
    EXPECT_EQ(errorOf([&] { out.addU8(1); }), kOutputFull);
    EXPECT_EQ(errorOf([&] { out.setWritePos(65537); }), kOutputFull);
    EXPECT_EQ(errorOf([&] { out.setMessageSize(65536 - 7); }), kOutputFull);
    // Shrinking cuts the message: of the four bytes 1, 0, 0, 0 the first two remain.
    out.setMessageSize(2);
    EXPECT_EQ(out.getBuffer(), bytes({1, 0}));
}

TEST(OutputMessageTest, PrependsBuildTheHeaderInFront)
{
    struct Case
    {
        size_t payload;
        std::string header;
        uint32_t size;
    };
    // Padding to one byte short of a block, then the count in front.
    for (const Case& c : {Case{7, bytes({0}), 8}, Case{8, bytes({7}), 16}, Case{0, bytes({7}), 8}}) {
        OutputMessage out;
        out.addPaddingBytes(int(c.payload), 0x55);
        out.writePaddingAmount();
        EXPECT_EQ(out.getMessageSize(), c.size) << c.payload;
        EXPECT_EQ(out.getBuffer().substr(0, 1), c.header) << c.payload;
    }
    OutputMessage blocks;
    blocks.addPaddingBytes(16, 1);
    // Fields are prepended, so the last one written ends up first. The 16 payload bytes make 2
    // blocks of 8, the sequence adds 4 bytes and the block count 2, hence a message size of 4 + 2
    // + 16 = 22. With its own two bytes the header fills the whole reserve of 8.
    blocks.writeSequence(0x04030201);
    blocks.writeHeaderSize();
    blocks.writeMessageSize();
    EXPECT_EQ(blocks.getBuffer().substr(0, 8), bytes({22, 0, 2, 0, 1, 2, 3, 4}));
    EXPECT_EQ(blocks.getHeaderPos(), 0u);
    EXPECT_THROW(blocks.prependU8(1), stdext::exception) << "no room is left in front";
}

} // namespace

// ---------------------------------------------------------------------------
// The RSA block, checked against the openssl tool with raw RSA.

namespace {

class MessageRsaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Must be set first, because file() reads it to build the key's path.
        s_dir = new testsupport::TempDir("corvanth-message-rsa");
        const auto key = testsupport::makeRsaTestKey(file("key.pem"));
        ASSERT_TRUE(key);
        // The keys go into the global g_crypt, which the messages use, while the tool reads the
        // same key from key.pem. Both sides can therefore undo each other's work.
        g_crypt.rsaSetPublicKey(key->n, key->e);
        g_crypt.rsaSetPrivateKey(key->p, key->q, key->d);
        // A 1024-bit modulus gives blocks of 128 bytes, the length the tests below rely on.
        ASSERT_EQ(g_crypt.rsaGetSize(), 128);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static std::string file(const std::string& name) { return (s_dir->path() / name).string(); }

    static std::string pkeyutl(const std::string& operation, const std::string& input)
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the command reads it. With padding mode none the tool applies bare RSA to the
        // 128-byte block.
        std::ofstream(file("in.bin"), std::ios::binary) << input;
        const std::string command = "openssl pkeyutl " + operation + " -inkey '" + file("key.pem") +
                                    "' -pkeyopt rsa_padding_mode:none -in '" + file("in.bin") + "' -out '" +
                                    file("out.bin") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return testsupport::readFile(file("out.bin"));
    }

    // A block below the modulus: the leading zero keeps it smaller.
    static std::string block(char seed)
    {
        std::string text(128, seed);
        // Gives neighbouring bytes different values, so shifted or swapped bytes would show:
        // block(3) starts 0, 40, 77.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char(seed + i * 37);
        text[0] = 0;
        return text;
    }

    inline static testsupport::TempDir* s_dir = nullptr;
};

TEST_F(MessageRsaTest, EncryptsTheLastBlockWritten)
{
    OutputMessage out;
    // This byte makes the message longer than a block, so encryptRsa has to take the last 128
    // bytes and not the first.
    out.addU8(0xAB);
    out.addBytes(block(3));
    out.encryptRsa();
    const std::string sent = out.getBuffer();
    EXPECT_EQ(sent[0], char(0xAB)) << "bytes before the block stay plain";
    EXPECT_EQ(pkeyutl("-decrypt", sent.substr(1)), block(3));

    OutputMessage shortMessage;
    // One byte short of a block: the call must fail and leave the contents as they were.
    shortMessage.addBytes(std::string(127, 'x'));
    EXPECT_EQ(errorOf([&] { shortMessage.encryptRsa(); }), "insufficient bytes in buffer to encrypt");
    EXPECT_EQ(shortMessage.getBuffer(), std::string(127, 'x'));
}

TEST_F(MessageRsaTest, DecryptsInPlaceAndReadsTheLeadingZero)
{
    InputMessage message;
    // The tail checks that exactly 128 bytes are decrypted. The read position then stands behind
    // the leading zero, at 1, and the next byte is 5 + 37 = 42.
    message.setBuffer(pkeyutl("-encrypt", block(5)) + "tail");
    EXPECT_TRUE(message.decryptRsa(128));
    EXPECT_EQ(message.getReadSize(), 1);
    EXPECT_EQ(message.getU8(), uint8_t(block(5)[1]));

    std::string nonZero = block(6);
    // A first byte of 1 still keeps the block below the modulus, so decryption itself works. The
    // result is false because that byte is not zero, yet it has been read all the same.
    nonZero[0] = 1;
    message.setBuffer(pkeyutl("-encrypt", nonZero));
    EXPECT_FALSE(message.decryptRsa(128));
    EXPECT_EQ(message.getReadSize(), 1);
    message.setBuffer(std::string(127, 'x'));
    EXPECT_EQ(errorOf([&] { message.decryptRsa(128); }), kEof);
}

} // namespace
