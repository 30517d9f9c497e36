/*
 * Plays one current sound at a time on a channel and, while nothing is playing, works through a
 * queue that repeats without end. Enqueueing only stores a sound; update must be called again and
 * again to notice that the current source has finished and to hand the next entry to play.
 * Starting a sound needs both the engine's audio and the channel to be enabled.
 */
#include "sound/sound_channel.h"

#include <algorithm>
#include <random>

#include "sound/sound_manager.h"
#include "sound/sound_source.h"

std::shared_ptr<SoundSource> SoundChannel::play(const std::string& file, float fadeTime, float gain, float pitch)
{
    if (!g_sounds.isAudioEnabled() || !m_enabled)
        return nullptr;
    // The old source stops before the new one is requested, so a file that fails to start leaves
    // the channel without a current source.
    stopCurrentSource();
    // A muted channel plays its sounds muted: the product goes on as it is.
    m_currentSource = g_sounds.playAtGain(file, fadeTime, SoundManager::orDefault(gain) * m_gain, pitch);
    if (m_currentSource)
        m_currentSource->setChannel(uint8_t(m_id));
    return m_currentSource;
}

void SoundChannel::enqueue(const std::string& file, float fadeTime, float gain, float pitch)
{
    m_queue.push_back({SoundManager::resolveSoundFile(file), fadeTime, SoundManager::orDefault(gain), pitch});
    std::random_device seed;
    std::mt19937 engine(seed());
    // Entries already waiting are shuffled along with the new one.
    std::shuffle(m_queue.begin(), m_queue.end(), engine);
}

void SoundChannel::update()
{
    if (m_currentSource) {
        if (m_currentSource->isPlaying())
            return;
        m_currentSource.reset();
    }
    if (m_queue.empty() || !g_sounds.isAudioEnabled() || !m_enabled)
        return;
    const QueueEntry entry = m_queue.front();
    m_queue.pop_front();
    // The entry returns to the back before it is played, so one that fails to start is tried again
    // after the others.
    m_queue.push_back(entry);
    play(entry.file, entry.fadeTime, entry.gain, entry.pitch);
}

void SoundChannel::stop(float fadeTime)
{
    m_queue.clear();
    // A fading source stays current, so update starts nothing until it has stopped playing.
    if (m_currentSource && fadeTime > 0.0f)
        m_currentSource->setFading(SoundSource::FadingOff, fadeTime);
    else
        stopCurrentSource();
    g_sounds.stopChannelSounds(m_id, m_currentSource.get());
}

void SoundChannel::stopCurrentSource()
{
    if (!m_currentSource)
        return;
    m_currentSource->stop();
    m_currentSource.reset();
}

void SoundChannel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // The queue outlives disabling, so its next entry can start at once.
        update();
        return;
    }
    stopCurrentSource();
    g_sounds.stopChannelSounds(m_id, nullptr);
}

void SoundChannel::setGain(float gain)
{
    if (m_currentSource)
        m_currentSource->setGain(gain);
    m_gain = gain;
}

void SoundChannel::setPitch(float pitch)
{
    if (m_currentSource)
        m_currentSource->setPitch(pitch);
    m_pitch = pitch;
}

void SoundChannel::setPosition(const Point& position)
{
    if (m_currentSource)
        m_currentSource->setPosition(position);
    m_position = position;
}
