#pragma once

#include <memory>

#include "game/world/thing.h"

class Missile;
using MissilePtr = std::shared_ptr<Missile>;

// A projectile in flight over a floor; it never enters a tile. Its path and
// timing join it with the missile operations.
class Missile : public Thing
{
public:
    void setId(uint32_t id) override { m_id = uint16_t(id); }
    bool isMissile() const override { return true; }
    ThingType* getThingType() const override;
};
