/*
 * Makes a tree of sound sources behave as one: commands run down to every member, while the two
 * state questions stop at the first yes. addSource is the only way in and keeps the tree free of
 * cycles, which the recursion in contains and in the forwarded calls relies on. Values are sent at
 * the moment of the call, so a member added later does not receive a gain or position set before.
 */
#include "sound/combined_sound_source.h"

#include <algorithm>

#include "core/app/logger.h"

CombinedSoundSource::CombinedSoundSource() : SoundSource(NoOpenAlSource{})
{
    m_kind = kCombined;
}

void CombinedSoundSource::addSource(const std::shared_ptr<SoundSource>& source)
{
    // Null never enters the list, so forEach can dereference each member unchecked.
    if (!source)
        return;
    // A group inside itself would pass every operation round for ever and
    // own itself.
    if (source.get() == this || contains(*source, *this)) {
        g_logger.error("Unable to add a sound source to a combined sound source: the group would contain itself");
        return;
    }
    m_sources.push_back(source);
}

// Compares addresses, depth first. If G holds H, H.addSource(G) asks contains(G, H), finds H and
// is refused. The outer source itself is not compared, hence the separate test for this in
// addSource.
bool CombinedSoundSource::contains(const SoundSource& outer, const SoundSource& inner)
{
    const auto* group = dynamic_cast<const CombinedSoundSource*>(&outer);
    if (!group)
        return false;
    // Groups never hold themselves, so the walk ends.
    return std::any_of(group->m_sources.begin(), group->m_sources.end(),
                       [&inner](const auto& member) { return member.get() == &inner || contains(*member, inner); });
}

void CombinedSoundSource::play()
{
    forEach([](SoundSource& source) { source.play(); });
}

void CombinedSoundSource::stop()
{
    forEach([](SoundSource& source) { source.stop(); });
}

// An empty group answers false.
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
    m_position = PointF(float(position.x), float(position.y));
    forEach([&position](SoundSource& source) { source.setPosition(position); });
}

// The group keeps only x and y; z reaches the members alone.
void CombinedSoundSource::setPrecisePosition(float x, float y, float z)
{
    m_position = PointF(x, y);
    forEach([x, y, z](SoundSource& source) { source.setPrecisePosition(x, y, z); });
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

// Each member is given the same effect object, not one of its own.
void CombinedSoundSource::setEffect(std::shared_ptr<SoundEffect> effect)
{
    forEach([&effect](SoundSource& source) { source.setEffect(effect); });
}

void CombinedSoundSource::removeEffect()
{
    forEach([](SoundSource& source) { source.removeEffect(); });
}

// A source added twice is updated twice per call.
void CombinedSoundSource::update()
{
    forEach([](SoundSource& source) { source.update(); });
}
