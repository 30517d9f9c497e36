#pragma once

#include <cstdint>
#include <memory>

#include "game/world/creature.h"

class Player;
using PlayerPtr = std::shared_ptr<Player>;

// A creature played by a person; it knows its vocation.
class Player : public Creature
{
public:
    bool isPlayer() const override { return true; }

    // Raises "onVocationChange" (new, old) on a change.
    void setVocation(uint8_t vocation);
    bool isMage() const;
    bool isMonk() const;
};
