#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/sound_source.h"

class SoundBuffer;
class SoundFile;

// A source that plays a sound file of any length: it decodes the file in
// chunks into a ring of four OpenAL buffers queued on its source and refills
// the played ones at each engine tick. It loops by rewinding the decoder, and
// it can be played before its file has been loaded: it starts once the file
// is set.
class StreamSoundSource : public SoundSource
{
public:
    enum DownMix : int32_t {
        NoDownMix = 0,
        DownMixLeft = 1,
        DownMixRight = 2,
    };

    // Decoded bytes one queued chunk holds.
    static constexpr int kChunkSize = 102400;
    static constexpr int kRingSize = 4;

    StreamSoundSource();
    ~StreamSoundSource() override;
    StreamSoundSource(const StreamSoundSource&) = delete;
    StreamSoundSource& operator=(const StreamSoundSource&) = delete;

    void play() override;
    void stop() override;
    bool isPlaying() override;
    void setLooping(bool looping) override;
    void update() override;

    void setSoundFile(const std::shared_ptr<SoundFile>& file);
    // Loads the named file on the calling thread; the loader's exceptions
    // reach the caller.
    void setFile(std::string name);
    void downMix(DownMix mode) { m_downMix = mode; }

    // Decodes one chunk into the buffer and queues it; false when the chunk
    // was short, the end was reached or nothing could be read.
    bool fillBufferAndQueue(unsigned buffer);
    // Fills and queues the ring's free buffers without starting playback.
    void queueBuffers();
    void unqueueBuffers();

    bool isWaitingForFile() const { return m_waitingFile; }
    bool isEndReached() const { return m_endReached; }

private:
    int queuedCount() const;
    // Unqueues the played buffers and refills them; how many had played.
    int refillProcessed();
    // Reads up to target bytes into the staging area, rewinding a looping
    // file at its end; the number of bytes read.
    int readChunk(char* data, int target);
    void markQueued(unsigned buffer, bool queued);
    void stopStreaming();

    std::shared_ptr<SoundFile> m_soundFile;
    std::array<std::shared_ptr<SoundBuffer>, kRingSize> m_buffers;
    DownMix m_downMix = NoDownMix;
    bool m_playing = false;
    bool m_endReached = false;
    bool m_waitingFile = false;
    // Which ring buffers sit in the source's queue: only free ones are filled.
    std::array<bool, kRingSize> m_queued{};
};

using StreamSoundSourcePtr = std::shared_ptr<StreamSoundSource>;
