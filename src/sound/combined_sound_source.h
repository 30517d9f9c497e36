#pragma once

#include <memory>
#include <vector>

#include "sound/sound_source.h"

// A group of sources that stands for all of them wherever a source is
// expected. It has no OpenAL source of its own: each operation is passed on
// to the members in the order they were added (a combined member passes it
// on again), and the setters first keep the value in the group's own fields.
// Its own fade state stays at no fade, so each member fades by itself. The
// members are shared with their other owners and are not stopped when the
// group goes.
class CombinedSoundSource : public SoundSource
{
public:
    CombinedSoundSource();

    // The same source may be added more than once; there is no removal. The
    // group itself, or a group that holds it at any depth, is refused with
    // an error.
    void addSource(const std::shared_ptr<SoundSource>& source);
    const std::vector<std::shared_ptr<SoundSource>>& getSources() const { return m_sources; }

    void play() override;
    void stop() override;
    // True as soon as one member is; members after it are not asked.
    bool isBuffering() override;
    bool isPlaying() override;
    void setLooping(bool looping) override;
    void setRelative(bool relative) override;
    void setReferenceDistance(float distance) override;
    void setGain(float gain) override;
    void setPitch(float pitch) override;
    void setPosition(const Point& position) override;
    void setPrecisePosition(float x, float y, float z) override;
    void setVelocity(const Point& velocity) override;
    // Reaches the members too: the group itself has no source to roll off.
    void setRolloff(float rolloff) override;
    void setFading(FadeState state, float fadeTime) override;
    void setEffect(std::shared_ptr<SoundEffect> effect) override;
    void removeEffect() override;
    void update() override;

private:
    // Whether the source is a group that holds the other at any depth.
    static bool contains(const SoundSource& outer, const SoundSource& inner);

    template<typename Operation>
    void forEach(Operation operation) const
    {
        for (const auto& source : m_sources)
            operation(*source);
    }

    std::vector<std::shared_ptr<SoundSource>> m_sources;
};

using CombinedSoundSourcePtr = std::shared_ptr<CombinedSoundSource>;
