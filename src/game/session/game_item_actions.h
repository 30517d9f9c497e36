#pragma once

// The player's actions on things, held by Game (g_game.itemActions()):
// using, opening, moving, looking at, rotating, wrapping and equipping
// things, NPC and player trade, quick loot, and the search of the player's
// own items. Each acts only while the session can act
// (Game::canPerformGameAction) and does nothing, silently, for a missing
// thing; its events are raised on g_game, as the scripts know them.

#include <cstdint>
#include <memory>

#include "game/map/position.h"

class Container;
class Creature;
class Game;
class Item;
class Thing;
using ContainerPtr = std::shared_ptr<Container>;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;
using ThingPtr = std::shared_ptr<Thing>;

class GameItemActions
{
public:
    explicit GameItemActions(Game& game) : m_game(game) {}

    // Sends the use with the id an opened container will get, then raises
    // "onUse"(position, id, stack position, 0).
    void use(const ThingPtr& thing);
    // On a creature or on a thing; then raises "onUseWith".
    void useWith(const ItemPtr& item, const ThingPtr& target);
    // An item named by its type id alone, at position (65535, 0, 0).
    void useInventoryItem(uint16_t itemId);
    void useInventoryItemWith(uint16_t itemId, const ThingPtr& target);
    // The container id asked for (the previous container's, else the first
    // free one, which it reserves as a use does); -1 when nothing was sent.
    int open(const ItemPtr& item, const ContainerPtr& previousContainer);
    // A count below 1 moves 1; nothing onto the thing's own position.
    void move(const ThingPtr& thing, const Position& toPosition, int count);
    // Moves into the container that holds the thing (floor 254).
    void moveToParentContainer(const ThingPtr& thing, int count);
    void look(const ThingPtr& thing, bool isBattleList);
    void rotate(const ThingPtr& thing);
    void wrap(const ThingPtr& thing);
    // The tier form with game feature 86 for a classified item, else the
    // count form.
    void equipItem(const ItemPtr& item);
    void equipItemId(uint16_t itemId, uint8_t value);
    void requestItemInfo(const ItemPtr& item, uint8_t index);
    void buyItem(const ItemPtr& item, uint16_t amount, bool first, bool second);
    void sellItem(const ItemPtr& item, uint16_t amount, bool flag);
    void inspectNpcTrade(const ItemPtr& item);
    void requestTrade(const ItemPtr& item, const CreaturePtr& creature);
    // Without an item (or at an invalid position) the zero position.
    void sendQuickLoot(uint8_t variant, const ItemPtr& item);
    // Inventory slots 1 to 15 first, then the open containers.
    ItemPtr findPlayerItem(uint32_t itemId, int subType) const;

private:
    Game& m_game;
};
