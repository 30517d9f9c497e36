#pragma once

#include <cstdint>
#include <memory>

#include "core/base/point.h"
#include "core/base/timer.h"
#include "game/world/thing.h"

class Missile;
using MissilePtr = std::shared_ptr<Missile>;

// A projectile in flight over a floor; it never enters a tile. It flies in a
// straight line from its start square to its destination, drawn with the
// sprite of its direction, and takes itself off the map when it arrives.
class Missile : public Thing
{
public:
    void draw(const Point& dest, bool drawThings, LightView* lightView) override;
    // Ids without a loaded missile type give 0.
    void setId(uint32_t id) override;
    bool isMissile() const override { return true; }
    ThingType* getThingType() const override;

    // Starts the flight and schedules the removal at its end; a flight to
    // the start square is removed at once.
    void setPath(const Position& fromPosition, const Position& toPosition);
    // The direction and its sprite pattern; 8 and above give the middle one.
    void setDirection(Crv::Direction direction);
    Crv::Direction getDirection() const { return m_direction; }
    // Who shot it (the client's transparency by source).
    uint8_t getSourceKind() const { return m_sourceKind; }
    void setSourceKind(uint8_t kind) { m_sourceKind = kind; }
    const Point& getOffset() const { return m_delta; }
    float getDuration() const { return m_duration; }

private:
    void postRemoval(int delay);

    Timer m_animationTimer;
    Point m_delta;
    float m_duration = 0.0f;
    Crv::Direction m_direction = Crv::InvalidDirection;
    uint8_t m_sourceKind = 0;
};
