/*
 * Turns a file into a decodable sound: loadSoundFile caches it, checks its first four bytes and
 * returns an Ogg reader once that has prepared itself. The base class supplies the answers for a
 * stream without a decoder, and derives the OpenAL buffer format from the channel count and sample
 * width its subclass fills in.
 */
#include "sound/sound_file.h"

#include <cstring>

#include "core/resources/file_stream.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "sound/vorbis/ogg_sound_file.h"

namespace {

constexpr char kOggMagic[4] = {'O', 'g', 'g', 'S'};

constexpr unsigned kMono8 = 0x1100;
constexpr unsigned kMono16 = 0x1101;
constexpr unsigned kStereo8 = 0x1102;
constexpr unsigned kStereo16 = 0x1103;

} // namespace

SoundFile::~SoundFile() = default;

SoundFilePtr SoundFile::loadSoundFile(const std::string& path)
{
    FileStreamPtr file = g_resources.openFile(path);
    if (!file)
        throw stdext::exception("unable to open {}", path);
    file->cache();

    // Zero-filled, so bytes that a short file does not supply cannot match the magic.
    char magic[sizeof kOggMagic] = {};
    file->read(magic, sizeof magic);
    // The decoder has to find the stream at its first byte, header included.
    file->seek(0);
    if (std::memcmp(magic, kOggMagic, sizeof magic) != 0)
        throw stdext::exception("unknown sound file format {}", path);

    auto ogg = std::make_shared<OggSoundFile>(file);
    if (!ogg->prepareOgg())
        return nullptr;
    return ogg;
}

int SoundFile::read(void*, int)
{
    return -1;
}

bool SoundFile::eof() const
{
    return m_file && m_file->eof();
}

std::string SoundFile::getName() const
{
    return m_file ? m_file->name() : std::string();
}

unsigned SoundFile::getSampleFormat() const
{
    if (m_channels == 1 && m_bitsPerSample == 8)
        return kMono8;
    if (m_channels == 1 && m_bitsPerSample == 16)
        return kMono16;
    if (m_channels == 2 && m_bitsPerSample == 8)
        return kStereo8;
    if (m_channels == 2 && m_bitsPerSample == 16)
        return kStereo16;
    return kNoFormat;
}
