#pragma once

// The description of the test and sample things: a few dozen ground tiles,
// walls, items, two outfits, an effect and a missile, each with its sprite
// layout, animation and flags, and a painter that draws their sprites from
// the description alone. Writers of the asset formats turn one description
// into files of any generation, so no real game files are needed.

#include <cstdint>
#include <string>
#include <vector>

#include "game/assets/thing_type.h"

namespace fixtures {

// Beast: a four-legged creature's low body with its head towards where it faces.
enum class Shape { Ground, Wall, Item, Outfit, Effect, Missile, Beast };

struct FixtureLight
{
    uint8_t brightness = 0;
    uint8_t color = 0;
};

struct FixtureSale
{
    std::string npc;
    uint32_t buyPrice = 0;
    uint32_t salePrice = 0;
};

// One frame group: its layout, its animation and its sprites.
struct FixtureFrameGroup
{
    uint8_t layers = 1;
    uint8_t patternX = 1;
    uint8_t patternY = 1;
    uint8_t patternZ = 1;
    uint8_t phases = 1;
    // Each phase lasts this long; phases above 1 only.
    uint16_t phaseDuration = 0;
    bool synchronized = true;
    // Below 0 back and forth, 0 endless, N: N runs.
    int8_t loopCount = 0;
    // The first of the group's consecutive sprite ids.
    uint32_t firstSpriteId = 0;

    uint32_t spriteCount() const { return uint32_t(layers) * patternX * patternY * patternZ * phases; }
};

struct FixtureThing
{
    ThingCategory category = ThingCategoryItem;
    uint16_t id = 0;
    std::string name;
    Shape shape = Shape::Item;
    // Base colour, 0xRRGGBB.
    uint32_t color = 0;
    std::vector<FixtureFrameGroup> groups;

    uint16_t groundSpeed = 0;
    bool fullGround = false;
    bool onBottom = false;
    bool blocking = false;
    bool pickupable = false;
    bool stackable = false;
    bool container = false;
    bool hangable = false;
    bool animateAlways = false;
    uint8_t elevation = 0;
    uint8_t minimapColor = 0;
    FixtureLight light;
    std::vector<FixtureSale> sales;
};

// Every thing, items first, with sprite ids handed out from 1 in order.
std::vector<FixtureThing> describeThings();
// The highest sprite id of the description.
uint32_t lastSpriteId(const std::vector<FixtureThing>& things);

// RGBA pixels (side × side × 4) of the sprite with the given index inside
// its group (layer fastest, then pattern x, y, z and phase); fully
// transparent pixels stay 0.
std::vector<uint8_t> paintSprite(const FixtureThing& thing, const FixtureFrameGroup& group, uint32_t index,
                                 int side = 32);

} // namespace fixtures
