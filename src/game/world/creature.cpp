#include "game/world/creature.h"

#include "core/app/stats.h"

Creature::Creature()
{
    g_stats.addCreature();
}

Creature::~Creature()
{
    g_stats.removeCreature();
}
