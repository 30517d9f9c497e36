// Sound files: identification by the first bytes, the Ogg Vorbis stream's
// numbers, and decoding to the end and from the start again, on files made
// here with libvorbisenc and libogg.

#include "sound/sound_file.h"

#include <gtest/gtest.h>

#include <vector>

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
