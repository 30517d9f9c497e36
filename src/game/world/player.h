#pragma once

#include <memory>

#include "game/world/creature.h"

class Player;
using PlayerPtr = std::shared_ptr<Player>;

// A creature played by a person.
class Player : public Creature
{
public:
    bool isPlayer() const override { return true; }
};
