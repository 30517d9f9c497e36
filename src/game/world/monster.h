#pragma once

#include <memory>

#include "game/world/creature.h"

class Monster;
using MonsterPtr = std::shared_ptr<Monster>;

// A creature the server plays to fight.
class Monster : public Creature
{
public:
    bool isMonster() const override { return true; }
};
