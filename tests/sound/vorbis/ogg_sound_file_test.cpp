// The callbacks through which libvorbisfile reads a file stream: a seek
// lands only inside the file and says when it cannot.

#include "sound/vorbis/ogg_sound_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/resources/file_stream.h"

namespace {

class OggCallbacksTest : public ::testing::Test
{
protected:
    // Each byte is the digit of its own offset, so what a read returns shows where it began.
    FileStream m_stream{"ten.ogg", "0123456789"};
    void* source() { return &m_stream; }
};

TEST_F(OggCallbacksTest, SeeksInsideTheFileLandWhereAsked)
{
    struct Case
    {
        int64_t offset;
        int whence;
        uint32_t from;
        uint32_t lands;
    };
    // Position 10, just after the last byte, still counts as inside. The offset is added to the
    // start, the current position or the end: -3 from 5 lands on 2, and -10 from the end on 0.
    for (const Case& c : {Case{4, SEEK_SET, 0, 4}, Case{10, SEEK_SET, 0, 10}, Case{-3, SEEK_CUR, 5, 2},
                          Case{5, SEEK_CUR, 5, 10}, Case{-10, SEEK_END, 7, 0}, Case{0, SEEK_END, 0, 10}}) {
        m_stream.seek(c.from);
        EXPECT_EQ(OggSoundFile::cb_seek(source(), c.offset, c.whence), 0) << c.offset << " " << c.whence;
        EXPECT_EQ(OggSoundFile::cb_tell(source()), long(c.lands));
    }
}

TEST_F(OggCallbacksTest, SeeksOutsideTheFileFailAndStayPut)
{
    struct Case
    {
        int64_t offset;
        int whence;
    };
    // From position 3, -4 would give -1 and 8 would give 11, one past the end. INT64_MAX added to
    // the end overflows 64 bits, 1 << 32 would turn into 0 if cut to 32 bits, and 7 is no valid
    // whence.
    for (const Case& c : {Case{-1, SEEK_SET}, Case{11, SEEK_SET}, Case{-4, SEEK_CUR}, Case{8, SEEK_CUR},
                          Case{1, SEEK_END}, Case{-11, SEEK_END}, Case{INT64_MIN, SEEK_CUR}, Case{INT64_MAX, SEEK_END},
                          Case{int64_t(1) << 32, SEEK_SET}, Case{0, 7}}) {
        m_stream.seek(3);
        EXPECT_EQ(OggSoundFile::cb_seek(source(), c.offset, c.whence), -1) << c.offset << " " << c.whence;
        EXPECT_EQ(m_stream.tell(), 3u);
    }
}

TEST_F(OggCallbacksTest, ReadCopiesWhatRemainsAndCloseEmptiesTheStream)
{
    char bytes[16] = {};
    m_stream.seek(6);
    // Sixteen bytes are asked for but four remain after position 6; the next read, at the end,
    // returns 0.
    EXPECT_EQ(OggSoundFile::cb_read(bytes, 1, sizeof bytes, source()), 4u);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_EQ(OggSoundFile::cb_read(bytes, 1, sizeof bytes, source()), 0u);
    EXPECT_EQ(OggSoundFile::cb_close(source()), 0);
    EXPECT_EQ(m_stream.size(), 0u);
}

} // namespace
