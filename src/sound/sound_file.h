#pragma once

#include <cstdint>
#include <memory>
#include <string>

class FileStream;
class SoundFile;
using FileStreamPtr = std::shared_ptr<FileStream>;
using SoundFilePtr = std::shared_ptr<SoundFile>;

// A decoded audio stream over an in-memory copy of one file of the virtual
// file system: its channel count, rate, sample width and decoded size, 16-bit
// PCM on request, and a rewind. The format is chosen by the file's first
// bytes; Ogg Vorbis is the only one.
class SoundFile : public std::enable_shared_from_this<SoundFile>
{
public:
    // No usable OpenAL buffer format for the channels and sample width.
    static constexpr unsigned kNoFormat = 0x1030;

    explicit SoundFile(FileStreamPtr file) : m_file(std::move(file)) {}
    virtual ~SoundFile();

    // Opens and identifies the file (the path is used as given). Throws
    // stdext::exception when it cannot be opened or is of another format;
    // an Ogg stream that cannot be decoded logs an error and gives nothing.
    static SoundFilePtr loadSoundFile(const std::string& path);

    // Decodes up to length bytes into buffer; the number written. A bare
    // sound file writes nothing and answers -1.
    virtual int read(void* buffer, int length);
    // Back to the first sample.
    virtual void reset() {}

    bool eof() const;
    std::string getName() const;
    unsigned getSampleFormat() const;

    int getChannels() const { return m_channels; }
    int getRate() const { return m_rate; }
    int getBitsPerSample() const { return m_bitsPerSample; }
    // Decoded bytes of the whole stream.
    int64_t getSize() const { return m_size; }

protected:
    FileStreamPtr m_file;
    int m_channels = 0;
    int m_rate = 0;
    int m_bitsPerSample = 0;
    int64_t m_size = 0;
};
