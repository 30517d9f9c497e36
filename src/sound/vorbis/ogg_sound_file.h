#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/sound_file.h"

struct OggVorbis_File;

// An Ogg Vorbis stream decoded by libvorbisfile, which reads the in-memory
// file stream through the callbacks below. Samples come out as 16-bit signed
// little-endian PCM, interleaved in the stream's channel order.
class OggSoundFile final : public SoundFile
{
public:
    explicit OggSoundFile(FileStreamPtr file);
    ~OggSoundFile() override;

    // Opens the Vorbis stream and reads its channels, rate and decoded size;
    // false, with the error logged, when libvorbisfile cannot take it.
    bool prepareOgg();

    int read(void* buffer, int length) override;
    void reset() override;

    // libvorbisfile's view of the file stream (the source is a FileStream).
    // None of them lets an exception out: libvorbisfile is C.
    static size_t cb_read(void* ptr, size_t size, size_t nmemb, void* source);
    static int cb_seek(void* source, int64_t offset, int whence);
    static int cb_close(void* source);
    static long cb_tell(void* source);

private:
    std::unique_ptr<OggVorbis_File> m_vorbisFile;
    bool m_opened = false;
};
