#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/lua_object.h"
#include "core/base/point.h"

class SoundBuffer;
class SoundEffect;

// One OpenAL source: what plays, with its gain, pitch, position, looping and
// listener-relative flags, an optional reverb send, a name, the channel it
// plays for, and a fade in or out that the engine's tick advances. Base of
// the streamed and the combined sources.
//
// A source made before the engine restarted its device belongs to a context
// that is gone: it makes no OpenAL call any more, counts as stopped and
// deletes nothing when it dies.
class SoundSource : public LuaObject
{
public:
    enum FadeState : int32_t {
        NoFading = 0,
        FadingOn = 1,
        FadingOff = 2,
    };

    // Kinds, as the debug view tells them apart.
    static constexpr uint8_t kPlain = 0;
    static constexpr uint8_t kStreamed = 1;
    static constexpr uint8_t kCombined = 2;

    SoundSource();
    ~SoundSource() override;

    virtual void play();
    virtual void stop();
    virtual bool isBuffering();
    virtual bool isPlaying() { return isBuffering(); }
    virtual void setLooping(bool looping);
    virtual void setRelative(bool relative);
    virtual void setReferenceDistance(float distance);
    virtual void setGain(float gain);
    virtual void setPitch(float pitch);
    virtual void setPosition(const Point& position);
    // Places the source between whole units, as a direction around the
    // listener needs; the kept position is that point's x and y.
    virtual void setPrecisePosition(float x, float y, float z);
    virtual void setVelocity(const Point& velocity);
    virtual void setRolloff(float rolloff);
    virtual void setFading(FadeState state, float fadeTime);
    virtual void setEffect(std::shared_ptr<SoundEffect> effect);
    virtual void removeEffect();
    virtual void update();

    void setBuffer(const std::shared_ptr<SoundBuffer>& buffer);
    void setName(std::string_view name) { m_name = name; }
    float getReferenceDistance();

    const std::string& getName() const { return m_name; }
    float getGain() const { return m_gain; }
    float getPitch() const { return m_pitch; }
    FadeState getFadeState() const { return m_fadeState; }
    uint8_t getChannel() const { return m_channel; }
    void setChannel(uint8_t channel) { m_channel = channel; }
    uint8_t getKind() const { return m_kind; }
    bool isLooping() const { return m_looping; }
    bool isRelative() const { return m_relative; }
    // The x and y last given, fractions and all.
    const PointF& getPosition() const { return m_position; }
    const Point& getVelocity() const { return m_velocity; }
    uint32_t getSourceId() const { return m_sourceId; }
    uint32_t getEffectSlot() const { return m_effectSlot; }

protected:
    // A source of its own kind that makes no OpenAL source: the combined
    // source, which passes every operation on to its members.
    struct NoOpenAlSource
    {
    };
    explicit SoundSource(NoOpenAlSource);

    // The context the source was made in has gone: no OpenAL call any more.
    bool isStale() const;
    // Seconds since start, the clock of fades.
    static float now();
    // The fade's step at this time: the gain to set, and whether it ended.
    // Streamed sources step their fades the same way.
    struct FadeStep
    {
        float gain;
        bool ended;
    };
    FadeStep fadeStep(float time) const;
    // Stops the OpenAL source and takes the buffer off it.
    void stopAndDetach();

    float m_fadeStartTime = 0.0f;
    float m_fadeTime = 0.0f;
    float m_fadeGain = 0.0f;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    uint32_t m_effectSlot = 0;
    FadeState m_fadeState = NoFading;
    uint32_t m_sourceId = 0;
    uint8_t m_channel = 0;
    bool m_looping = false;
    bool m_relative = false;
    uint8_t m_kind = kPlain;
    PointF m_position;
    Point m_velocity;
    std::string m_name;
    std::shared_ptr<SoundBuffer> m_buffer;
    // The effect the send goes to, until removeEffect or the source's end.
    std::shared_ptr<SoundEffect> m_effect;

private:
    // Routes send 0 to the slot (0: none); failure starts the error line.
    void sendToSlot(uint32_t slot, std::string_view failure);

    uint64_t m_contextGeneration;
};

using SoundSourcePtr = std::shared_ptr<SoundSource>;
