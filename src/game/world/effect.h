#pragma once

#include <cstdint>
#include <memory>

#include "core/base/timer.h"
#include "game/world/thing.h"

class Effect;
using EffectPtr = std::shared_ptr<Effect>;

// A magic effect that plays its animation once on one map square and then
// takes itself off the map, unless it is permanent.
class Effect : public Thing
{
public:
    void draw(const Point& dest, bool drawThings, LightView* lightView) override;
    // Ids without a loaded effect type keep the old id.
    void setId(uint32_t id) override;
    // Nothing for id 0; otherwise also the pattern of the square.
    void setPosition(const Position& position, uint8_t stackPos = 0) override;
    bool isEffect() const override { return true; }
    // Starts the play time and schedules the removal.
    void onAppear() override;
    ThingType* getThingType() const override;

    // Makes this effect start after an earlier one on the same square; false
    // when the earlier one started too recently for this one to be shown.
    bool waitFor(const EffectPtr& earlier);

    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isPermanent() const { return m_permanent; }
    // Who caused the effect (the client's transparency by source).
    uint8_t getSourceKind() const { return m_sourceKind; }
    void setSourceKind(uint8_t kind) { m_sourceKind = kind; }
    uint16_t getDuration() const { return m_duration; }
    uint16_t getStartDelay() const { return m_startDelay; }
    // The phase a draw shows now, or -1 when there is none to show.
    int currentPhase() const;

private:
    // The effect's frame length under the configuration, never 0.
    int ticksPerFrame() const;
    Point currentPattern(const ThingType& type) const;
    void scheduleRemoval();

    Timer m_animationTimer;
    uint16_t m_duration = 0;
    uint16_t m_startDelay = 0;
    uint8_t m_sourceKind = 0;
    bool m_permanent = false;
};
