/*
 * Checks FileStream in the three ways it can hold readable bytes, and its writes both in file mode
 * and in memory. Most expectations run unchanged over the modes, with exceptions where PhysFS
 * itself behaves differently. In file mode calls go to the PhysFS handle; after cache() they work
 * on a buffer, which a writer has to flush() before close() for it to reach the file. Failed reads
 * throw, name the file and leave the position where it was. The fixture also reads and writes the
 * disk directly, so the stream's reading and writing are not checked only against each other.
 */
#include "core/resources/file_stream.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include "core/stdext/exception.h"
#include "core/test_support.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using ::testing::StartsWith;

namespace {

// Files in the test's PhysFS write directory, read and written directly or
// through PhysFS.
class PhysFsDirectory : public testsupport::PhysFsDirTest
{
protected:
    PhysFsDirectory() : PhysFsDirTest("corvanth-file-stream") {}

    // Goes past PhysFS, so a reading test starts from bytes that FileStream had no hand in.
    void writeFile(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(m_dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Reads the disk directly, so it shows what has really reached the file; data still in a
    // stream's buffer does not appear. A file that cannot be opened gives an empty result.
    Bytes fileBytes(const std::string& name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The stream takes over the handle and closes it at close(), on destruction, or once cache()
    // has loaded the file. A failed open is recorded by the EXPECT, but the test goes on with a
    // null handle.
    FileStreamPtr openRead(const std::string& name) const
    {
        PHYSFS_File* handle = PHYSFS_openRead(name.c_str());
        EXPECT_NE(handle, nullptr) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        return std::make_shared<FileStream>(name, handle, false);
    }

    // PHYSFS_openWrite truncates an existing file, so reusing a name in a loop starts from
    // nothing. The writeable argument is FileStream's own flag and does not change the handle,
    // which is open for writing either way.
    FileStreamPtr openWrite(const std::string& name, bool writeable = true) const
    {
        PHYSFS_File* handle = PHYSFS_openWrite(name.c_str());
        EXPECT_NE(handle, nullptr) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        return std::make_shared<FileStream>(name, handle, writeable);
    }
};

// How a readable stream holds its bytes: on a PhysFS file, in memory after
// cache(), or in memory from the bytes constructor.
enum class Mode { File, Cached, Bytes };
// The modes a reading test loops over; a mode added to the enum is tested only once it is listed
// here too.
const Mode kReadModes[] = {Mode::File, Mode::Cached, Mode::Bytes};

const char* modeName(Mode mode)
{
    switch (mode) {
        case Mode::File:
            return "file mode";
        case Mode::Cached:
            return "cached";
        case Mode::Bytes:
            return "from bytes";
    }
    return "";
}

using testsupport::errorOf;

// Builds the stored form of a string: a 16-bit length, low byte first, then the text. For 8192,
// which is 0x2000, the field is 00 20. A length above 65535 would lose its high bits.
Bytes withLength(size_t length, uint8_t fill)
{
    Bytes bytes{uint8_t(length), uint8_t(length >> 8)};
    bytes.insert(bytes.end(), length, fill);
    return bytes;
}

class FileStreamRead : public PhysFsDirectory
{
protected:
    // Bytes mode touches no disk. The other two write the file first and open it through PhysFS,
    // and Cached then moves it into memory. Tests pass temporaries as bytes and read the stream
    // later, so in Bytes mode the stream needs its own copy.
    FileStreamPtr open(Mode mode, const Bytes& bytes, const std::string& name = "data.bin") const
    {
        if (mode == Mode::Bytes)
            return std::make_shared<FileStream>(
                name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        writeFile(name, bytes);
        auto stream = openRead(name);
        if (mode == Mode::Cached)
            stream->cache();
        return stream;
    }

    // A failed read names the file; only PhysFS failures carry PhysFS's text.
    static void expectReadFailure(Mode mode, const std::string& error, const std::string& memoryText)
    {
        if (mode == Mode::File)
            EXPECT_THAT(error, StartsWith("in file 'data.bin': read failed: "));
        else
            EXPECT_EQ(error, "in file 'data.bin': " + memoryText);
    }
};

TEST_F(FileStreamRead, TypedReadsAreLittleEndian)
{
    // The unsigned values differ from byte to byte, so a wrong order shows: 34 12 must read as
    // 0x1234. FE is -2 in 8 bits and FE FF is -2 in 16, so the signed reads show that the top bit
    // is kept as the sign.
    const Bytes bytes = {0xF1,                                           // u8
                         0x34, 0x12,                                     // u16
                         0x78, 0x56, 0x34, 0x12,                         // u32
                         0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, // u64
                         0xFE,                                           // 8
                         0xFE, 0xFF,                                     // 16
                         0xFE, 0xFF, 0xFF, 0x80,                         // 32
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // 64
                         0x00, 0x80};                                    // u16 with the top bit
    for (Mode mode : kReadModes) {
        SCOPED_TRACE(modeName(mode));
        auto stream = open(mode, bytes);
        EXPECT_EQ(stream->size(), bytes.size());
        EXPECT_EQ(stream->getU8(), 0xF1);
        EXPECT_EQ(stream->getU16(), 0x1234);
        EXPECT_EQ(stream->getU32(), 0x12345678u);
        EXPECT_EQ(stream->getU64(), 0x0123456789ABCDEFull);
        EXPECT_EQ(stream->get8(), -2);
        EXPECT_EQ(stream->get16(), -2);
        EXPECT_EQ(stream->get32(), int32_t(0x80FFFFFE));
        EXPECT_EQ(stream->get64(), -1);
        // Two bytes are still left here, so eof() is seen false shortly before the end and true
        // after the last read.
        EXPECT_FALSE(stream->eof());
        EXPECT_EQ(stream->getU16(), 0x8000);
        EXPECT_EQ(stream->tell(), bytes.size());
        EXPECT_TRUE(stream->eof());
    }
}

TEST_F(FileStreamRead, ShortTypedReadThrowsAndKeepsPosition)
{
    struct Case
    {
        const char* name;
        size_t width;
        std::function<void(FileStream&)> read;
    };
    const std::vector<Case> cases = {
        {"getU8", 1, [](FileStream& s) { s.getU8(); }},   {"get8", 1, [](FileStream& s) { s.get8(); }},
        {"getU16", 2, [](FileStream& s) { s.getU16(); }}, {"get16", 2, [](FileStream& s) { s.get16(); }},
        {"getU32", 4, [](FileStream& s) { s.getU32(); }}, {"get32", 4, [](FileStream& s) { s.get32(); }},
        {"getU64", 8, [](FileStream& s) { s.getU64(); }}, {"get64", 8, [](FileStream& s) { s.get64(); }},
    };
    for (Mode mode : kReadModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(modeName(mode)) + " " + c.name);
            // One byte in front, then one byte too few for the value.
            Bytes bytes(c.width, 0);
            // For a width of 4 the data is A0 A1 A2 A3. Reading A0 leaves three bytes, one short
            // of a 32-bit value; at width 1 nothing is left.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(0xA0 + i);
            auto stream = open(mode, bytes);
            EXPECT_EQ(stream->getU8(), 0xA0);
            // In file mode too, bytes that PhysFS did deliver have to be given back, or tell()
            // would not be 1 afterwards.
            expectReadFailure(mode, errorOf([&] { c.read(*stream); }), "read failed");
            // Nothing was consumed: the bytes that were there still read.
            EXPECT_EQ(stream->tell(), 1u);
            for (size_t i = 1; i < bytes.size(); ++i)
                EXPECT_EQ(stream->getU8(), bytes[i]);
        }
    }
}

TEST_F(FileStreamRead, ReadCopiesWholeBlocksOnly)
{
    Bytes bytes(12);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);
    for (Mode mode : kReadModes) {
        SCOPED_TRACE(modeName(mode));
        auto stream = open(mode, bytes);
        stream->skip(2);

        // Ten bytes left: two whole blocks of four, the partial third is not copied.
        Bytes target(12, 0xEE);
        EXPECT_EQ(stream->read(target.data(), 4, 3), 2u);
        EXPECT_EQ(stream->tell(), 10u);
        EXPECT_EQ(Bytes(target.begin(), target.begin() + 8), (Bytes{3, 4, 5, 6, 7, 8, 9, 10}));
        // PhysFS reads the cut-off block's bytes too; only memory mode leaves them alone.
        if (mode != Mode::File) {
            EXPECT_EQ(Bytes(target.begin() + 8, target.end()), Bytes(4, 0xEE));
        }

        // Two bytes remain, less than a block of four, so nothing counts as read and they stay
        // available for the one-byte blocks further down.
        EXPECT_EQ(stream->read(target.data(), 4, 1), 0u);
        EXPECT_EQ(stream->tell(), 10u);
        EXPECT_EQ(stream->read(target.data(), 4, 0), 0u);
        // Five blocks are asked for and two exist: a short read returns the count and does not
        // throw, unlike the typed reads.
        EXPECT_EQ(stream->read(target.data(), 1, 5), 2u);
        EXPECT_EQ(target[0], 11);
        EXPECT_EQ(target[1], 12);
        EXPECT_TRUE(stream->eof());
        EXPECT_EQ(stream->read(target.data(), 1, 1), 0u);
    }
}

TEST_F(FileStreamRead, SeekAndSkipStayWithinTheData)
{
    const Bytes bytes = {1, 2, 3, 4, 5};
    for (Mode mode : kReadModes) {
        SCOPED_TRACE(modeName(mode));
        auto stream = open(mode, bytes);
        stream->seek(3);
        EXPECT_EQ(stream->getU8(), 4);
        stream->seek(1);
        stream->skip(2);
        EXPECT_EQ(stream->tell(), 3u);
        EXPECT_EQ(stream->getU8(), 4);
        stream->seek(stream->size());
        EXPECT_TRUE(stream->eof());
        stream->seek(0);
        EXPECT_FALSE(stream->eof());
        stream->skip(5);
        EXPECT_TRUE(stream->eof());
    }
    // PhysFS lets a plain file seek past its end, so the bounds are the memory mode's own.
    for (Mode mode : {Mode::Cached, Mode::Bytes}) {
        SCOPED_TRACE(modeName(mode));
        auto stream = open(mode, bytes);
        stream->seek(2);
        EXPECT_EQ(errorOf([&] { stream->seek(6); }), "in file 'data.bin': seek failed");
        EXPECT_EQ(errorOf([&] { stream->skip(4); }), "in file 'data.bin': seek failed");
        // From 2, adding 0xFFFFFFFF wraps to 1 in 32 bits, which would pass for a valid position
        // if only the wrapped sum were checked.
        EXPECT_EQ(errorOf([&] { stream->skip(0xFFFFFFFF); }), "in file 'data.bin': seek failed");
        EXPECT_EQ(stream->tell(), 2u);
    }
}

TEST_F(FileStreamRead, GetStringReadsEveryLengthOfItsField)
{
    for (Mode mode : kReadModes) {
        for (size_t length : {0, 1, 8191, 8192, 65535}) {
            SCOPED_TRACE(std::string(modeName(mode)) + " length " + std::to_string(length));
            Bytes bytes = withLength(length, 'x');
            // A byte behind the text shows that getString stops exactly at its length, even when
            // the length is 0.
            bytes.push_back(0x5A);
            auto stream = open(mode, bytes);
            EXPECT_EQ(stream->getString(), std::string(length, 'x'));
            EXPECT_EQ(stream->tell(), 2 + length);
            EXPECT_EQ(stream->getU8(), 0x5A);
        }
    }
}

TEST_F(FileStreamRead, CutStringThrowsAndKeepsPosition)
{
    const Bytes bytes = {5, 0, 'a', 'b', 'c'};
    for (Mode mode : kReadModes) {
        SCOPED_TRACE(modeName(mode));
        auto stream = open(mode, bytes);
        expectReadFailure(mode, errorOf([&] { stream->getString(); }), "[FileStream::getString] - Read failed");
        // The length had been read when the text came up short, so the position must go back over
        // both of its bytes.
        EXPECT_EQ(stream->tell(), 0u);
        EXPECT_EQ(stream->getU16(), 5);

        // A length field cut short fails like any 16-bit read.
        auto oneByte = open(mode, Bytes{7});
        expectReadFailure(mode, errorOf([&] { oneByte->getString(); }), "read failed");
        EXPECT_EQ(oneByte->tell(), 0u);
    }
}

TEST_F(FileStreamRead, CacheKeepsThePositionAndClosesTheHandle)
{
    writeFile("data.bin", {1, 2, 3, 4, 5, 6});
    auto stream = openRead("data.bin");
    // Two bytes are read before caching, so a cache() that started again from 0 would be noticed.
    EXPECT_EQ(stream->getU16(), 0x0201);
    stream->cache();
    EXPECT_EQ(stream->tell(), 2u);
    EXPECT_EQ(stream->size(), 6u);

    // The file is now read from memory alone, and a second cache() changes nothing.
    fs::remove(m_dir / "data.bin");
    stream->cache();
    EXPECT_EQ(stream->tell(), 2u);
    EXPECT_EQ(stream->getU32(), 0x06050403u);
    EXPECT_TRUE(stream->eof());

    // An empty file is a case of its own: the buffer has no bytes, and position 0 is already the
    // end.
    writeFile("empty.bin", {});
    auto empty = openRead("empty.bin");
    empty->cache();
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_TRUE(empty->eof());
    // TearDown's unmount fails if either handle was left open.
}

TEST_F(FileStreamRead, CloseEmptiesTheBuffer)
{
    for (Mode mode : {Mode::Cached, Mode::Bytes}) {
        SCOPED_TRACE(modeName(mode));
        auto stream = open(mode, {1, 2, 3, 4});
        // Closing from position 2 means that both the size and the position have to go back to 0.
        stream->skip(2);
        stream->close();
        EXPECT_EQ(stream->size(), 0u);
        EXPECT_EQ(stream->tell(), 0u);
        EXPECT_TRUE(stream->eof());
        // A closed memory stream fails like an ordinary read past the end, without the text about
        // a closed file that file mode adds below.
        EXPECT_EQ(errorOf([&] { stream->getU8(); }), "in file 'data.bin': read failed");
        // Closing again is harmless.
        stream->close();
    }

    // A file-mode stream has nothing left to read once its handle is closed.
    auto stream = open(Mode::File, {1, 2, 3, 4});
    stream->close();
    EXPECT_EQ(stream->size(), 0u);
    EXPECT_TRUE(stream->eof());
    EXPECT_EQ(errorOf([&] { stream->getU8(); }), "in file 'data.bin': read failed: file is closed");
    EXPECT_EQ(errorOf([&] { stream->addU8(1); }), "in file 'data.bin': write failed: file is closed");
    EXPECT_EQ(errorOf([&] { stream->seek(0); }), "in file 'data.bin': seek failed: file is closed");
}

// A stream opened for reading is refused whether it holds a handle or a buffer; the check concerns
// its writeable flag, not its mode.
TEST_F(FileStreamRead, FlushRefusesAReadableStream)
{
    for (Mode mode : kReadModes) {
        SCOPED_TRACE(modeName(mode));
        auto stream = open(mode, {1, 2});
        EXPECT_EQ(errorOf([&] { stream->flush(); }), "in file 'data.bin': filestream is not writeable");
    }
}

// Failures reported by PhysFS carry its text after the message.
TEST_F(FileStreamRead, PhysFsFailuresCarryItsText)
{
    // The expected texts are asked from PhysFS itself, so the test does not depend on their
    // wording.
    const std::string forReading = PHYSFS_getErrorByCode(PHYSFS_ERR_OPEN_FOR_READING);
    const std::string forWriting = PHYSFS_getErrorByCode(PHYSFS_ERR_OPEN_FOR_WRITING);
    writeFile("data.bin", {1, 2, 3, 4});

    auto reader = openRead("data.bin");
    // The handle is open for reading, so it is PhysFS that refuses the write, and the text behind
    // the last colon is PhysFS's.
    EXPECT_EQ(errorOf([&] { reader->addU32(1); }), "in file 'data.bin': write failed: " + forReading);
    EXPECT_EQ(errorOf([&] { reader->addString("ab"); }), "in file 'data.bin': write failed: " + forReading);
    EXPECT_EQ(errorOf([&] { reader->write("ab", 2); }), "in file 'data.bin': write failed: " + forReading);
    EXPECT_EQ(errorOf([&] { reader->startNode(1); }), "in file 'data.bin': write failed: " + forReading);
    reader.reset();

    auto writer = openWrite("out.bin");
    uint8_t target[4];
    EXPECT_EQ(errorOf([&] { writer->getU32(); }), "in file 'out.bin': read failed: " + forWriting);
    EXPECT_EQ(errorOf([&] { writer->read(target, 1, 4); }), "in file 'out.bin': read failed: " + forWriting);
    writer.reset();

    // A stream that may not write, over a handle PhysFS cannot read from:
    // cache() fails and leaves the stream in file mode.
    auto uncacheable = openWrite("out.bin", false);
    uncacheable->addU16(0x0102);
    EXPECT_EQ(errorOf([&] { uncacheable->cache(); }), "in file 'out.bin': unable to read file data: " + forWriting);
    EXPECT_EQ(uncacheable->tell(), 2u);
    // Still in file mode, this write goes through the handle: 0x0102 gave 02 01, and 03 follows
    // them in the file.
    uncacheable->addU8(3);
    uncacheable.reset();
    EXPECT_EQ(fileBytes("out.bin"), (Bytes{2, 1, 3}));

    // A writeable stream over a read handle builds in memory, then cannot write out.
    auto misopened = std::make_shared<FileStream>("data.bin", PHYSFS_openRead("data.bin"), true);
    misopened->cache();
    misopened->addU8(9);
    EXPECT_EQ(errorOf([&] { misopened->flush(); }), "in file 'data.bin': flush write failed: " + forReading);
}

class FileStreamWrite : public PhysFsDirectory
{
};

TEST_F(FileStreamWrite, TypedWritesAreLittleEndianInBothModes)
{
    // In order: the unsigned values, the signed ones, the string with its length, the two raw
    // bytes, then FE 05 and FF for the node. 15 + 15 + 4 + 2 + 3 makes 39 bytes.
    const Bytes expected = {0xF1, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45,
                            0x23, 0x01, 0xFE, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 'h',  'i',  0x07, 0x08, 0xFE, 0x05, 0xFF};
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "file mode");
        auto stream = openWrite("out.bin");
        if (cached)
            stream->cache();
        stream->addU8(0xF1);
        stream->addU16(0x1234);
        stream->addU32(0x12345678);
        stream->addU64(0x0123456789ABCDEFull);
        stream->add8(-2);
        stream->add16(-2);
        stream->add32(int32_t(0x80FFFFFE));
        stream->add64(-1);
        stream->addString("hi");
        const uint8_t raw[] = {7, 8};
        stream->write(raw, 2);
        stream->startNode(5);
        stream->endNode();
        EXPECT_EQ(stream->tell(), expected.size());
        EXPECT_EQ(stream->size(), expected.size());
        // In memory mode nothing reaches the file before flush().
        stream->flush();
        stream->close();
        EXPECT_EQ(fileBytes("out.bin"), expected);
    }
}

// Every write, one-byte writes included, lands at the position.
TEST_F(FileStreamWrite, WritesAfterSeekReplaceBytesInPlace)
{
    struct Case
    {
        const char* name;
        std::function<void(FileStream&)> write;
        // Bytes the call writes; the position must end at 4 plus this, whether or not the file
        // grew.
        uint32_t width;
        // The whole content afterwards. Four bytes of the original lie from offset 4 on, so an
        // 8-byte write replaces them and adds four more, which makes 12.
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"addU8", [](FileStream& s) { s.addU8(0xAA); }, 1, {0, 1, 2, 3, 0xAA, 5, 6, 7}},
        {"add8", [](FileStream& s) { s.add8(-1); }, 1, {0, 1, 2, 3, 0xFF, 5, 6, 7}},
        {"addU16", [](FileStream& s) { s.addU16(0xBBAA); }, 2, {0, 1, 2, 3, 0xAA, 0xBB, 6, 7}},
        {"add16", [](FileStream& s) { s.add16(-2); }, 2, {0, 1, 2, 3, 0xFE, 0xFF, 6, 7}},
        {"addU32", [](FileStream& s) { s.addU32(0xDDCCBBAA); }, 4, {0, 1, 2, 3, 0xAA, 0xBB, 0xCC, 0xDD}},
        {"add32", [](FileStream& s) { s.add32(-2); }, 4, {0, 1, 2, 3, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"addU64 grows",
         [](FileStream& s) { s.addU64(0x1122334455667788ull); },
         8,
         {0, 1, 2, 3, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"add64 grows",
         [](FileStream& s) { s.add64(-1); },
         8,
         {0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"write", [](FileStream& s) { s.write("xy", 2); }, 2, {0, 1, 2, 3, 'x', 'y', 6, 7}},
        {"addString", [](FileStream& s) { s.addString("z"); }, 3, {0, 1, 2, 3, 1, 0, 'z', 7}},
        {"node markers",
         [](FileStream& s) {
             // Three bytes go in: 0xFE, the type and 0xFF. Byte 7 of the original stays.
             s.startNode(9);
             s.endNode();
         },
         3,
         {0, 1, 2, 3, 0xFE, 9, 0xFF, 7}},
    };
    const Bytes original = {0, 1, 2, 3, 4, 5, 6, 7};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool cached : {false, true}) {
            SCOPED_TRACE(cached ? "cached" : "file mode");
            auto stream = openWrite("out.bin");
            if (cached)
                stream->cache();
            stream->write(original.data(), uint32_t(original.size()));
            // Moving back to 4 puts the next write inside the existing data, where it must
            // overwrite and not insert.
            stream->seek(4);
            c.write(*stream);
            EXPECT_EQ(stream->tell(), 4 + c.width);
            EXPECT_EQ(stream->size(), c.expected.size());
            stream->flush();
            stream->close();
            EXPECT_EQ(fileBytes("out.bin"), c.expected);
        }
        // A stream built from bytes is patched in its buffer the same way.
        auto stream = std::make_shared<FileStream>("mem", std::string_view("\0\1\2\3\4\5\6\7", 8));
        stream->seek(4);
        c.write(*stream);
        EXPECT_EQ(stream->tell(), 4 + c.width);
        Bytes buffer(stream->size());
        stream->seek(0);
        ASSERT_EQ(stream->read(buffer.data(), 1, uint32_t(buffer.size())), buffer.size());
        EXPECT_EQ(buffer, c.expected);
    }
}

TEST_F(FileStreamWrite, WritePastTheEndFillsTheGapWithZeros)
{
    // A file-mode position past the end survives cache(); the write then grows the buffer.
    writeFile("data.bin", {1, 2, 3, 4});
    auto stream = openRead("data.bin");
    stream->seek(6);
    stream->cache();
    EXPECT_EQ(stream->tell(), 6u);
    EXPECT_TRUE(stream->eof());
    EXPECT_EQ(errorOf([&] { stream->getU8(); }), "in file 'data.bin': read failed");
    // The write starts at 6, so offsets 4 and 5 become zeros and the value fills 6 to 9, giving 10
    // bytes. The stream is not writeable, yet its buffer can be changed; flush() is what refuses.
    stream->addU32(0x11223344);
    EXPECT_EQ(stream->size(), 10u);
    EXPECT_EQ(stream->tell(), 10u);
    Bytes buffer(10, 0xEE);
    stream->seek(0);
    EXPECT_EQ(stream->read(buffer.data(), 1, 10), 10u);
    EXPECT_EQ(buffer, (Bytes{1, 2, 3, 4, 0, 0, 0x44, 0x33, 0x22, 0x11}));
}

TEST_F(FileStreamWrite, CachedWriterReachesTheFileOnFlushOnly)
{
    auto stream = openWrite("out.bin");
    stream->cache();
    // Stored as 00 00 FE CA, so the 16-bit field after it begins at offset 4.
    stream->addU32(0xCAFE0000);
    stream->addU16(0);
    stream->addU8(1);
    EXPECT_TRUE(fileBytes("out.bin").empty());

    // Patch the header field, then go back to the end and go on.
    stream->seek(4);
    stream->addU16(0x0201);
    // Without this the next byte would land at 6 and replace the 1 written there.
    stream->seek(stream->size());
    stream->addU8(2);
    stream->flush();
    EXPECT_EQ(fileBytes("out.bin"), (Bytes{0x00, 0x00, 0xFE, 0xCA, 0x01, 0x02, 1, 2}));

    // A later flush writes the whole buffer again from the start.
    stream->seek(0);
    // The first flush has already put eight bytes through the handle. If the second one did not go
    // back to the start, the file would hold both copies.
    stream->addU8(0x7F);
    stream->flush();
    stream->close();
    EXPECT_EQ(fileBytes("out.bin"), (Bytes{0x7F, 0x00, 0xFE, 0xCA, 0x01, 0x02, 1, 2}));
    EXPECT_EQ(stream->size(), 0u);
    // Without a handle flush has nothing to do.
    stream->flush();
}

TEST_F(FileStreamWrite, DestructionClosesTheHandle)
{
    {
        auto stream = openWrite("out.bin");
        // No flush or close here: the end of the block drops the last pointer, and the destructor
        // has to finish the file.
        stream->addU16(0x0201);
    }
    // Closed, so PhysFS has let go of the file; TearDown's setWriteDir checks the same.
    EXPECT_EQ(fileBytes("out.bin"), (Bytes{1, 2}));
    auto reader = openRead("out.bin");
    EXPECT_EQ(reader->getU16(), 0x0201);
}

TEST_F(FileStreamWrite, AddStringTakesUpToTheLengthFieldLimit)
{
    for (bool cached : {false, true}) {
        for (size_t length : {0, 8191, 8192, 65535}) {
            SCOPED_TRACE(std::string(cached ? "cached" : "file mode") + " length " + std::to_string(length));
            auto stream = openWrite("out.bin");
            if (cached)
                stream->cache();
            stream->addString(std::string(length, 'q'));
            stream->flush();
            stream->close();
            // The file is checked raw and then read back, so matching mistakes in addString and
            // getString cannot hide each other.
            EXPECT_EQ(fileBytes("out.bin"), withLength(length, 'q'));
            auto reader = openRead("out.bin");
            EXPECT_EQ(reader->getString(), std::string(length, 'q'));
        }

        SCOPED_TRACE(cached ? "cached" : "file mode");
        auto stream = openWrite("out.bin");
        if (cached)
            stream->cache();
        stream->addU8(1);
        // 65536 is one more than 16 bits can hold. The refusal comes before the length field goes
        // out, so the position stays at 1 and the file keeps its single byte.
        EXPECT_EQ(errorOf([&] { stream->addString(std::string(65536, 'q')); }), "in file 'out.bin': string too long");
        EXPECT_EQ(stream->tell(), 1u);
        stream->flush();
        stream->close();
        EXPECT_EQ(fileBytes("out.bin"), Bytes{1});
    }
}

TEST_F(FileStreamRead, GetBinaryTreeNeedsANodeStart)
{
    auto stream = open(Mode::Bytes, {7});
    // A node must open with 0xFE. The byte found instead ends the message as a decimal number,
    // here 7.
    EXPECT_EQ(errorOf([&] { stream->getBinaryTree(); }), "failed to read node start (getBinaryTree): 7");
    auto empty = open(Mode::Bytes, {});
    // With no byte to look at, the stream's own read error comes first.
    EXPECT_EQ(errorOf([&] { empty->getBinaryTree(); }), "in file 'data.bin': read failed");
}

} // namespace
