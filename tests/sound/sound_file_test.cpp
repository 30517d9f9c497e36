// Sound files: identification by the first bytes, the Ogg Vorbis stream's
// numbers, and decoding to the end and from the start again, on files made
// here with libvorbisenc and libogg.

#include "sound/sound_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <ogg/ogg.h>

#include "core/test_support.h"
#include "sound/sound_test_support.h"

namespace {

constexpr unsigned kMono16 = 0x1101;
constexpr unsigned kStereo16 = 0x1103;

class SoundFileTest : public testsupport::PhysFsDirTest
{
protected:
    SoundFileTest() : PhysFsDirTest("sound-file") {}

    // The file at the root of the virtual file system, by its path there.
    std::string put(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFile(m_dir / name, bytes);
        return "/" + name;
    }

    // Everything the file decodes to, read in requests of the size.
    static std::vector<char> readAll(SoundFile& file, int request)
    {
        std::vector<char> all;
        std::vector<char> chunk(static_cast<size_t>(request));
        for (int got; (got = file.read(chunk.data(), request)) > 0;)
            all.insert(all.end(), chunk.begin(), chunk.begin() + got);
        return all;
    }
};

TEST_F(SoundFileTest, MonoFileTellsItsNumbersAndDecodesToItsSize)
{
    const auto path = put("mono.ogg", soundtest::encodeVorbis(1, 8000, soundtest::tone(1, 8000, 1000)));
    const SoundFilePtr file = SoundFile::loadSoundFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getChannels(), 1);
    EXPECT_EQ(file->getRate(), 8000);
    EXPECT_EQ(file->getBitsPerSample(), 16);
    EXPECT_EQ(file->getSize(), 2000);
    EXPECT_EQ(file->getSampleFormat(), kMono16);
    EXPECT_EQ(file->getName(), path);

    // Asked for more than remains: exactly the rest, then nothing.
    std::vector<char> data(3000);
    EXPECT_EQ(file->read(data.data(), 3000), 2000);
    EXPECT_EQ(file->read(data.data(), 3000), 0);
    EXPECT_EQ(file->read(data.data(), 0), 0);
    EXPECT_EQ(file->read(data.data(), -5), 0);
}

TEST_F(SoundFileTest, ResetAfterTheEndStartsAgainWithTheFirstSample)
{
    const auto path = put("stereo.ogg", soundtest::encodeVorbis(2, 22050, soundtest::tone(2, 22050, 5000)));
    const SoundFilePtr file = SoundFile::loadSoundFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSampleFormat(), kStereo16);
    const std::vector<char> first = readAll(*file, 777);
    EXPECT_EQ(int64_t(first.size()), file->getSize());
    file->reset();
    EXPECT_EQ(readAll(*file, 4096), first);
}

TEST_F(SoundFileTest, OggOfAnotherCodecIsOneErrorAndNoFile)
{
    const auto path = put("opus.ogg", soundtest::encodeOpusHead());
    testsupport::LogWatch log;
    EXPECT_FALSE(SoundFile::loadSoundFile(path));
    EXPECT_EQ(log.count("Ogg file not supported: " + path), 1);
    EXPECT_EQ(log.count("Ogg file not supported"), 1);
}

TEST_F(SoundFileTest, OtherFormatsAndShortFilesAreUnknown)
{
    const std::string wave = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(24, '\0');
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"wave.ogg", wave}, {"empty.ogg", ""}, {"three.ogg", "Ogg"}}) {
        const auto path = put(name, bytes);
        EXPECT_EQ(testsupport::errorOf([&] { SoundFile::loadSoundFile(path); }), "unknown sound file format " + path)
            << name;
    }
}

// Where each page of an Ogg stream lies: its start, header and body lengths.
struct PageSpan
{
    size_t at;
    size_t header;
    size_t body;
};

std::vector<PageSpan> pagesOf(const std::string& bytes)
{
    std::vector<PageSpan> pages;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        const size_t segments = uint8_t(bytes[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += uint8_t(bytes[at + 27 + i]);
        pages.push_back({at, 27 + segments, body});
        at += 27 + segments + body;
    }
    return pages;
}

// Writes a little-endian value into the stream and gives its page a
// checksum that matches again, as a forged file would have.
void forge(std::string& bytes, const PageSpan& page, size_t offset, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[page.at + offset + i] = char((value >> (8 * i)) & 0xff);
    ogg_page raw{};
    raw.header = reinterpret_cast<unsigned char*>(bytes.data() + page.at);
    raw.header_len = long(page.header);
    raw.body = raw.header + page.header;
    raw.body_len = long(page.body);
    ogg_page_checksum_set(&raw);
}

TEST_F(SoundFileTest, HeadersClaimingSizesOrRatesNoNumberHoldsAreRefused)
{
    constexpr size_t kGranuleOffset = 6;
    // In the identification packet: its type and "vorbis" (7), the version
    // (4) and the channel count (1), then the rate.
    constexpr size_t kRateOffsetInBody = 12;
    struct Case
    {
        const char* name;
        bool lastPage;
        uint64_t value;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a last granule of 2^31", true, uint64_t(1) << 31, false},
        {"a last granule of 2^62", true, uint64_t(1) << 62, true},
        {"a last granule of the largest 64-bit value", true, uint64_t(INT64_MAX), true},
        {"a rate beyond 32 bits", false, 0x80000000u, true},
    };
    // Long enough for several audio pages: a lone page tells its own length.
    const std::string good = soundtest::encodeVorbis(2, 44100, soundtest::tone(2, 44100, 3 * 44100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        const std::vector<PageSpan> pages = pagesOf(bytes);
        ASSERT_GE(pages.size(), 2u);
        if (c.lastPage)
            forge(bytes, pages.back(), kGranuleOffset, c.value, 8);
        else
            forge(bytes, pages.front(), pages.front().header + kRateOffsetInBody, c.value, 4);
        const auto path = put("forged.ogg", bytes);
        testsupport::LogWatch log;
        const SoundFilePtr file = SoundFile::loadSoundFile(path);
        if (c.refused) {
            EXPECT_FALSE(file);
            EXPECT_EQ(log.count("Ogg file not supported: " + path), 1);
        } else {
            // Four bytes a stereo frame, about 2^31 frames: a size only 64 bits hold.
            ASSERT_TRUE(file);
            EXPECT_GT(file->getSize(), int64_t(1) << 32);
        }
    }
}

TEST_F(SoundFileTest, MissingFileThrowsTheFileSystemsError)
{
    const std::string text = testsupport::errorOf([] { SoundFile::loadSoundFile("/missing.ogg"); });
    EXPECT_NE(text.find("/missing.ogg"), std::string::npos) << text;
}

TEST(BareSoundFileTest, ReadsNothingAndHasNoFormat)
{
    SoundFile file(nullptr);
    char byte = 0;
    EXPECT_EQ(file.read(&byte, 1), -1);
    EXPECT_EQ(file.getName(), "");
    EXPECT_FALSE(file.eof());
    EXPECT_EQ(file.getSampleFormat(), SoundFile::kNoFormat);
}

} // namespace
