// A tile's read side: which thing an action acts on, its creatures, walking,
// sight and floors, and the minimap colour.

#include <algorithm>
#include <cstdlib>

#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/world/creature.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "game/world/local_player.h"

namespace {

// What a tile's ground speed is without a ground.
constexpr int kSpeedWithoutGround = 100;
// The minimap colour of a tile whose things give none.
constexpr uint8_t kNoMinimapColor = 255;
// How far into its step a creature that left a square still counts as on it.
constexpr float kStillOnSquareProgress = 0.75f;

bool isGroundLike(const Thing& thing)
{
    return thing.isGround() || thing.isGroundBorder() || thing.isOnBottom() || thing.isOnTop();
}

// An invisible monster or NPC, which never blocks a square.
bool isInvisibleNonPlayer(const Creature& creature)
{
    return creature.isInvisible() && !creature.isPlayer();
}

} // namespace

// The first common thing from the front wins; a tile without one gives its last thing.
ThingPtr Tile::getTopThing() const
{
    if (m_things.empty())
        return nullptr;
    for (const ThingPtr& thing : m_things) {
        if (thing->isCommon())
            return thing;
    }
    return m_things.back();
}

// The fallback is the front thing, even if it is marked ignore-look.
ThingPtr Tile::getTopLookThing() const
{
    if (m_things.empty())
        return nullptr;
    for (const ThingPtr& thing : m_things) {
        if ((thing->isCreature() || thing->isCommon()) && !thing->isIgnoreLook())
            return thing;
    }
    return m_things.front();
}

ThingPtr Tile::getTopUseThing() const
{
    if (m_things.empty())
        return nullptr;
    // Both tests share one pass, so a force-use thing wins only if no ordinary item comes before
    // it: ground, item, force-use gives the item.
    for (const ThingPtr& thing : m_things) {
        if (thing->isForceUse())
            return thing;
        if (!isGroundLike(*thing) && !thing->isCreature() && !thing->isSplash())
            return thing;
    }
    // Here just ground-like things, creatures and splashes are left, and the last ground-like one
    // is taken. Index 0 is left to the final return, which also keeps the unsigned counter from
    // wrapping.
    for (size_t i = m_things.size() - 1; i > 0; --i) {
        if (!m_things[i]->isSplash() && !m_things[i]->isCreature())
            return m_things[i];
    }
    return m_things.front();
}

ThingPtr Tile::getTopMoveThing() const
{
    if (m_things.empty())
        return nullptr;
    // The first common thing decides and later ones are not looked at. With ground, creature and
    // an unmoveable item, the creature at index 1 is returned.
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (!m_things[i]->isCommon())
            continue;
        // The thing just below an unmoveable item is in practice a creature.
        if (i > 0 && m_things[i]->isNotMoveable())
            return m_things[i - 1];
        return m_things[i];
    }
    for (const ThingPtr& thing : m_things) {
        if (thing->isCreature())
            return thing;
    }
    return m_things.front();
}

ThingPtr Tile::getTopMultiUseThing() const
{
    if (m_things.empty())
        return nullptr;
    // Passing false keeps out creatures that have already moved on to a neighbouring tile.
    if (CreaturePtr creature = getTopCreature(false))
        return creature;
    // Unlike getTopUseThing(), this searches the whole tile for a force-use thing before ordinary
    // items are considered.
    for (const ThingPtr& thing : m_things) {
        if (thing->isForceUse())
            return thing;
    }
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (isGroundLike(*m_things[i]))
            continue;
        // A splash gives way to the thing before it, so ground followed by a splash returns the
        // ground.
        if (i > 0 && m_things[i]->isSplash())
            return m_things[i - 1];
        return m_things[i];
    }
    // Reached when everything on the tile is ground-like; a border or bottom thing is then
    // preferred to the ground and to on-top things.
    for (const ThingPtr& thing : m_things) {
        if (!thing->isGround() && !thing->isOnTop())
            return thing;
    }
    return m_things.front();
}

// Looks in order of preference: another creature standing here, the local player, the last walking
// creature, then, if asked, creatures leaving for a neighbouring tile. A clear HasCreature flag
// ends the search before any of these.
CreaturePtr Tile::getTopCreature(bool checkAround) const
{
    if (!hasFlag(HasCreature))
        return nullptr;
    CreaturePtr localPlayer;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        if (!thing->isLocalPlayer())
            return thing->static_self_cast<Creature>();
        localPlayer = thing->static_self_cast<Creature>();
    }
    if (localPlayer)
        return localPlayer;
    if (!m_walkingCreatures.empty())
        return m_walkingCreatures.back();
    if (!checkAround)
        return nullptr;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const TilePtr& tile = g_map.getTile(Position(m_position.x + dx, m_position.y + dy, m_position.z));
            if (!tile)
                continue;
            // Looks for a creature whose last step began on this tile. Halfway through that step
            // it still counts; at exactly 0.75 it no longer does.
            for (const CreaturePtr& creature : tile->getCreatures()) {
                if (creature->isWalking() && creature->getLastStepFromPosition() == m_position &&
                    creature->getStepProgress() < kStillOnSquareProgress)
                    return creature;
            }
        }
    }
    return nullptr;
}

std::vector<ItemPtr> Tile::getItems() const
{
    std::vector<ItemPtr> items;
    for (const ThingPtr& thing : m_things) {
        if (thing->isItem())
            items.push_back(thing->static_self_cast<Item>());
    }
    return items;
}

// Appends without clearing, so one vector can gather several tiles. The order is from the last
// creature to the first, and the type is tested because the index range may hold other things. A
// negative first index means no creatures.
void Tile::appendSpectators(std::vector<CreaturePtr>& spectators) const
{
    if (!hasFlag(HasCreature) || m_firstCreature < 0)
        return;
    for (int i = m_lastCreature; i >= m_firstCreature; --i) {
        if (m_things[size_t(i)]->isCreature())
            spectators.push_back(m_things[size_t(i)]->static_self_cast<Creature>());
    }
}

std::vector<CreaturePtr> Tile::getCreatures() const
{
    std::vector<CreaturePtr> creatures;
    appendSpectators(creatures);
    // Restores the tile's own order. This works on the whole vector because it was empty before
    // the call.
    std::reverse(creatures.begin(), creatures.end());
    return creatures;
}

// A ground counts only at the front of the tile. The plain pointer avoids sharing ownership and is
// valid just as long as the tile keeps the item; getGround() is for callers that must hold on to
// it.
const Item* Tile::groundItem() const
{
    if (m_things.empty() || !m_things.front()->isGround())
        return nullptr;
    return static_cast<const Item*>(m_things.front().get());
}

ItemPtr Tile::getGround() const
{
    return groundItem() ? m_things.front()->static_self_cast<Item>() : nullptr;
}

int Tile::getGroundSpeed() const
{
    return speedOver(groundItem());
}

// Finds the ground once for both answers, which spares the path search a second lookup for each
// square.
Tile::StepFacts Tile::getStepFacts(bool ignoreCreatures) const
{
    const Item* ground = groundItem();
    return {walkableOver(ground, ignoreCreatures), speedOver(ground)};
}

int Tile::speedOver(const Item* ground)
{
    return ground ? ground->getGroundSpeed() : kSpeedWithoutGround;
}

EffectPtr Tile::getEffect(uint16_t id) const
{
    for (const EffectPtr& effect : getEffects()) {
        if (effect->getId() == id)
            return effect;
    }
    return nullptr;
}

bool Tile::isWalkable(bool ignoreCreatures) const
{
    return walkableOver(groundItem(), ignoreCreatures);
}

// A missing ground or the NotWalkable flag refuses the tile even when creatures are ignored.
// Otherwise a single creature that is neither passable nor an invisible non-player blocks it; an
// invisible player still does.
bool Tile::walkableOver(const Item* ground, bool ignoreCreatures) const
{
    if (hasFlag(NotWalkable) || !ground)
        return false;
    if (ignoreCreatures || !hasFlag(HasCreature))
        return true;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        const auto& creature = static_cast<const Creature&>(*thing);
        if (!creature.isPassable() && !isInvisibleNonPlayer(creature))
            return false;
    }
    return true;
}

// Differs from the creature test in walkableOver(): the local player is left out, while an
// invisible monster that is not passable counts.
bool Tile::hasBlockingCreature() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) {
        return thing->isCreature() && !thing->isLocalPlayer() && !static_cast<const Creature&>(*thing).isPassable();
    });
}

bool Tile::canShoot(int distance) const
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    if (!player)
        return false;
    const Position from = player->getPosition();
    // Distance is the larger of the two axis offsets, so 3 across and 5 down is 5. A distance of 0
    // or less sets no limit, leaving the line of sight to decide.
    const int reach = std::max(std::abs(from.x - m_position.x), std::abs(from.y - m_position.y));
    if (distance > 0 && reach > distance)
        return false;
    return g_map.isSightClear(from, m_position);
}

uint8_t Tile::getMinimapColorByte() const
{
    // Goes from the back, so the last thing with a colour wins over the ground beneath. A colour
    // of 0 means none and the search goes on; creatures and common things do not affect the
    // result.
    for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
        const Thing& thing = **it;
        if (thing.isCreature() || thing.isCommon())
            continue;
        if (thing.getMinimapColor() != 0)
            return thing.getMinimapColor();
    }
    return kNoMinimapColor;
}
