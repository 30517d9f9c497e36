#include "sound/combined_sound_source.h"

#include <algorithm>

CombinedSoundSource::CombinedSoundSource() : SoundSource(NoOpenAlSource{})
{
    m_kind = kCombined;
}

void CombinedSoundSource::addSource(const std::shared_ptr<SoundSource>& source)
{
    if (source)
        m_sources.push_back(source);
}

void CombinedSoundSource::play()
{
    forEach([](SoundSource& source) { source.play(); });
}

void CombinedSoundSource::stop()
{
    forEach([](SoundSource& source) { source.stop(); });
}

bool CombinedSoundSource::isBuffering()
{
    return std::any_of(m_sources.begin(), m_sources.end(), [](const auto& source) { return source->isBuffering(); });
}

bool CombinedSoundSource::isPlaying()
{
    return std::any_of(m_sources.begin(), m_sources.end(), [](const auto& source) { return source->isPlaying(); });
}

void CombinedSoundSource::setLooping(bool looping)
{
    m_looping = looping;
    forEach([looping](SoundSource& source) { source.setLooping(looping); });
}

void CombinedSoundSource::setRelative(bool relative)
{
    m_relative = relative;
    forEach([relative](SoundSource& source) { source.setRelative(relative); });
}

void CombinedSoundSource::setReferenceDistance(float distance)
{
    forEach([distance](SoundSource& source) { source.setReferenceDistance(distance); });
}

void CombinedSoundSource::setGain(float gain)
{
    m_gain = gain;
    forEach([gain](SoundSource& source) { source.setGain(gain); });
}

void CombinedSoundSource::setPitch(float pitch)
{
    m_pitch = pitch;
    forEach([pitch](SoundSource& source) { source.setPitch(pitch); });
}

void CombinedSoundSource::setPosition(const Point& position)
{
    m_position = position;
    forEach([&position](SoundSource& source) { source.setPosition(position); });
}

void CombinedSoundSource::setVelocity(const Point& velocity)
{
    m_velocity = velocity;
    forEach([&velocity](SoundSource& source) { source.setVelocity(velocity); });
}

void CombinedSoundSource::setRolloff(float rolloff)
{
    forEach([rolloff](SoundSource& source) { source.setRolloff(rolloff); });
}

void CombinedSoundSource::setFading(FadeState state, float fadeTime)
{
    forEach([state, fadeTime](SoundSource& source) { source.setFading(state, fadeTime); });
}

void CombinedSoundSource::setEffect(std::shared_ptr<SoundEffect> effect)
{
    forEach([&effect](SoundSource& source) { source.setEffect(effect); });
}

void CombinedSoundSource::removeEffect()
{
    forEach([](SoundSource& source) { source.removeEffect(); });
}

void CombinedSoundSource::update()
{
    forEach([](SoundSource& source) { source.update(); });
}
