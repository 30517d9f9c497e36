#pragma once

#include <deque>
#include <memory>
#include <string>

#include "core/app/lua_object.h"
#include "core/base/point.h"

class SoundSource;

// A numbered playback lane of the engine: one sound of its own at a time, a
// playlist it cycles through endlessly in shuffled order, and a gain, pitch
// and position for what plays on it.
class SoundChannel : public LuaObject
{
public:
    struct QueueEntry
    {
        std::string file;
        float fadeTime;
        // Never 0: an entry asked at gain 0 plays at 1.0.
        float gain;
        float pitch;
    };

    explicit SoundChannel(int id) : m_id(id) {}

    // Interrupts the current sound and plays the file now; empty unless the
    // engine runs and the channel is enabled.
    std::shared_ptr<SoundSource> play(const std::string& file, float fadeTime, float gain, float pitch);
    // Adds an entry to the playlist and reshuffles it; playback starts at a tick.
    void enqueue(const std::string& file, float fadeTime, float gain, float pitch);
    // Empties the playlist and ends the channel's sounds, the current one
    // faded out over fadeTime seconds when that is above 0.
    void stop(float fadeTime);
    // Drops a finished current sound and starts the next playlist entry.
    void update();

    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    bool isEnabled() const { return m_enabled; }

    void setGain(float gain);
    float getGain() const { return m_gain; }
    void setPitch(float pitch);
    float getPitch() const { return m_pitch; }
    void setPosition(const Point& position);
    const Point& getPosition() const { return m_position; }
    int getId() const { return m_id; }

    const std::deque<QueueEntry>& getQueue() const { return m_queue; }
    const std::shared_ptr<SoundSource>& getCurrentSource() const { return m_currentSource; }

private:
    void stopCurrentSource();

    std::deque<QueueEntry> m_queue;
    std::shared_ptr<SoundSource> m_currentSource;
    bool m_enabled = true;
    int m_id;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    Point m_position;
};

using SoundChannelPtr = std::shared_ptr<SoundChannel>;
