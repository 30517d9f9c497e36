#pragma once

#include <memory>

#include "game/world/creature.h"

class Npc;
using NpcPtr = std::shared_ptr<Npc>;

// A character the server plays for trade and talk.
class Npc : public Creature
{
public:
    bool isNpc() const override { return true; }
};
