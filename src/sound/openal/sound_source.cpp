#include "sound/sound_source.h"

#include <algorithm>
#include <cmath>

#include "core/app/logger.h"
#include "core/stdext/time.h"
#include "sound/context_generation.h"
#include "sound/openal/openal_functions.h"
#include "sound/sound_buffer.h"
#include "sound/sound_effect.h"

namespace {

constexpr float kReferenceDistance = 128.0f;
constexpr float kMillisPerSecond = 1000.0f;

} // namespace

SoundSource::SoundSource(NoOpenAlSource) : m_contextGeneration(sound::contextGeneration()) {}

SoundSource::SoundSource() : m_contextGeneration(sound::contextGeneration())
{
    openAl().alGenSources(1, &m_sourceId);
    openAl().alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, kReferenceDistance);
}

SoundSource::~SoundSource()
{
    removeEffect();
    if (m_sourceId != 0 && !isStale()) {
        stopAndDetach();
        openAl().alDeleteSources(1, &m_sourceId);
    }
}

bool SoundSource::isStale() const
{
    // A source made while no context existed has no name: a later context
    // would take its calls as calls on no source at all.
    return m_sourceId == 0 || m_contextGeneration != sound::contextGeneration();
}

float SoundSource::now()
{
    return float(stdext::millis()) / kMillisPerSecond;
}

void SoundSource::stopAndDetach()
{
    if (!isStale()) {
        openAl().alSourceStop(m_sourceId);
        if (m_buffer)
            openAl().alSourcei(m_sourceId, AL_BUFFER, 0);
    }
    m_buffer.reset();
}

void SoundSource::play()
{
    if (!isStale())
        openAl().alSourcePlay(m_sourceId);
}

void SoundSource::stop()
{
    stopAndDetach();
}

bool SoundSource::isBuffering()
{
    if (isStale())
        return false;
    ALint state = AL_PLAYING;
    openAl().alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    return state != AL_STOPPED;
}

void SoundSource::setLooping(bool looping)
{
    if (!isStale())
        openAl().alSourcei(m_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    m_looping = looping;
}

void SoundSource::setRelative(bool relative)
{
    if (!isStale())
        openAl().alSourcei(m_sourceId, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    m_relative = relative;
}

void SoundSource::setReferenceDistance(float distance)
{
    if (!isStale())
        openAl().alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, distance);
}

void SoundSource::setGain(float gain)
{
    if (!isStale())
        openAl().alSourcef(m_sourceId, AL_GAIN, gain);
    m_gain = gain;
}

void SoundSource::setPitch(float pitch)
{
    if (!isStale())
        openAl().alSourcef(m_sourceId, AL_PITCH, pitch);
    m_pitch = pitch;
}

void SoundSource::setPosition(const Point& position)
{
    if (!isStale())
        openAl().alSource3f(m_sourceId, AL_POSITION, float(position.x), float(position.y), 0.0f);
    m_position = PointF(float(position.x), float(position.y));
}

void SoundSource::setPrecisePosition(float x, float y, float z)
{
    if (!isStale())
        openAl().alSource3f(m_sourceId, AL_POSITION, x, y, z);
    m_position = PointF(x, y);
}

void SoundSource::setVelocity(const Point& velocity)
{
    if (!isStale())
        openAl().alSource3f(m_sourceId, AL_VELOCITY, float(velocity.x), float(velocity.y), 0.0f);
    m_velocity = velocity;
}

void SoundSource::setRolloff(float rolloff)
{
    if (!isStale())
        openAl().alSourcef(m_sourceId, AL_ROLLOFF_FACTOR, rolloff);
}

void SoundSource::setBuffer(const std::shared_ptr<SoundBuffer>& buffer)
{
    // A buffer of an earlier context is not attached: its name may belong to
    // a live buffer of the current one.
    if (!isStale())
        openAl().alSourcei(m_sourceId, AL_BUFFER, buffer && buffer->isCurrent() ? ALint(buffer->getBufferId()) : 0);
    m_buffer = buffer;
}

float SoundSource::getReferenceDistance()
{
    ALfloat distance = 0.0f;
    if (!isStale())
        openAl().alGetSourcef(m_sourceId, AL_REFERENCE_DISTANCE, &distance);
    return distance;
}

void SoundSource::setFading(FadeState state, float fadeTime)
{
    // A time that is not a number would never be reached.
    if (!std::isfinite(fadeTime))
        fadeTime = 0.0f;
    float start = now();
    if (m_fadeState != NoFading) {
        // How far the running fade has got; a fade without length, or one
        // past its time that no tick has ended yet, counts as finished.
        const float done = m_fadeTime > 0.0f ? std::clamp((start - m_fadeStartTime) / m_fadeTime, 0.0f, 1.0f) : 1.0f;
        // The new fade starts as far along as the running one has come, so
        // that the gain does not jump.
        start -= m_fadeState == FadingOn ? (1.0f - done) * fadeTime : done * fadeTime;
    }
    m_fadeStartTime = start;
    m_fadeState = state;
    m_fadeTime = fadeTime;
    m_fadeGain = m_gain;
    if (state == FadingOn)
        setGain(0.0f);
}

SoundSource::FadeStep SoundSource::fadeStep(float time) const
{
    const float elapsed = time - m_fadeStartTime;
    if (elapsed >= m_fadeTime)
        return {m_fadeGain, true};
    const float share = m_fadeState == FadingOn ? elapsed / m_fadeTime : (m_fadeTime - elapsed) / m_fadeTime;
    return {share * m_fadeGain, false};
}

void SoundSource::update()
{
    if (m_fadeState == NoFading)
        return;
    const FadeStep step = fadeStep(now());
    // Either way a finished fade ends on its fade gain: a fade-in at its
    // target, a stopped fade-out back where it started from.
    setGain(step.gain);
    if (!step.ended)
        return;
    const FadeState ended = m_fadeState;
    m_fadeState = NoFading;
    if (ended == FadingOff)
        stop();
}

void SoundSource::setEffect(std::shared_ptr<SoundEffect> effect)
{
    if (!effect || m_sourceId == 0)
        return;
    // An effect that cannot be used sends nowhere: the slot name of one made
    // before a restart may belong to a live effect of the new context.
    m_effectSlot = effect->isUsable() ? effect->getEffectSlot() : 0;
    sendToSlot(m_effectSlot, "Failed to set effect on source: ");
    // Held while the send goes to its slot: OpenAL does not delete a slot
    // that a source still sends to, so the effect must outlive the send.
    // An effect replaced here goes only once the send has left its slot.
    m_effect = std::move(effect);
}

void SoundSource::removeEffect()
{
    if (m_effectSlot != 0) {
        m_effectSlot = 0;
        if (m_sourceId != 0)
            sendToSlot(0, "Failed to remove effect on source: ");
    }
    m_effect.reset();
}

void SoundSource::sendToSlot(uint32_t slot, std::string_view failure)
{
    if (isStale())
        return;
    // OpenAL keeps an error until it is read: one left by an earlier call
    // must not be taken for this one's.
    openAl().alGetError();
    openAl().alSource3i(m_sourceId, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
    if (const ALenum error = openAl().alGetError(); error != AL_NO_ERROR)
        g_logger.error(std::string(failure) + alErrorText(error));
}
