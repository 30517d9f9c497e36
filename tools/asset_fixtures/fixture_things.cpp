/*
 * Builds the fixture description and paints its sprites by formula. Small factories set the traits
 * common to one kind of thing, their callers adjust the results, and describeThings joins them and
 * numbers the sprites last, once every layout is final. paintSprite reverses that numbering: it
 * splits an index within a group into layer, pattern cell and phase, then asks shadeOf how bright
 * each pixel is. Neither time nor random state is involved, so equal descriptions give equal
 * pixels.
 */
#include "asset_fixtures/fixture_things.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fixtures {

namespace {

constexpr uint16_t kFirstItemId = 100;
constexpr int kDirections = 4;

FixtureThing makeThing(ThingCategory category, uint16_t id, const char* name, Shape shape, uint32_t color,
                       std::vector<FixtureFrameGroup> groups)
{
    FixtureThing thing;
    thing.category = category;
    thing.id = id;
    thing.name = name;
    thing.shape = shape;
    thing.color = color;
    thing.groups = std::move(groups);
    return thing;
}

FixtureThing ground(uint16_t id, const char* name, uint32_t color, uint16_t speed)
{
    FixtureThing thing = makeThing(ThingCategoryItem, id, name, Shape::Ground, color, {FixtureFrameGroup{}});
    thing.groundSpeed = speed;
    thing.fullGround = true;
    // Takes the low byte of the colour: grass, 0x3C8C2E, gets 0x2E or 46. A colour ending in 00
    // would give 0, which the writers treat as no minimap colour.
    thing.minimapColor = uint8_t(color & 0xFF);
    return thing;
}

FixtureThing wall(uint16_t id, const char* name, uint32_t color, uint8_t patternX)
{
    FixtureFrameGroup group;
    group.patternX = patternX;
    FixtureThing thing = makeThing(ThingCategoryItem, id, name, Shape::Wall, color, {group});
    thing.onBottom = true;
    thing.blocking = true;
    return thing;
}

FixtureThing item(uint16_t id, const char* name, uint32_t color)
{
    FixtureThing thing = makeThing(ThingCategoryItem, id, name, Shape::Item, color, {FixtureFrameGroup{}});
    thing.pickupable = true;
    return thing;
}

FixtureFrameGroup animated(uint8_t phases, uint16_t duration, bool synchronized, int8_t loopCount)
{
    FixtureFrameGroup group;
    group.phases = phases;
    group.phaseDuration = duration;
    group.synchronized = synchronized;
    group.loopCount = loopCount;
    return group;
}

// Ids run on from 100 without a gap, as encodeDat requires: grounds take 100 to 109, water 110,
// walls 111 to 116, plain items 117 to 125 and the last four 126 to 129. A thing added in the
// middle shifts every later item id and the sprite ids after it.
std::vector<FixtureThing> items()
{
    std::vector<FixtureThing> things;
    const struct
    {
        const char* name;
        uint32_t color;
        uint16_t speed;
    } grounds[] = {
        {"grass", 0x3C8C2E, 150}, {"dark grass", 0x2A6420, 150},  {"dirt", 0x7A5230, 160},
        {"sand", 0xD8C078, 200},  {"stone floor", 0x8A8A8A, 100}, {"wooden floor", 0x9A6A3A, 100},
        {"snow", 0xEEF2F8, 250},  {"swamp", 0x4A5A2A, 300},       {"cobbles", 0x6A6A70, 110},
        {"marble", 0xD0D0D8, 90},
    };
    uint16_t id = kFirstItemId;
    for (const auto& g : grounds)
        things.push_back(ground(id++, g.name, g.color, g.speed));

    // Water animates on the shared clock, so every tile shows the same wave.
    FixtureThing water = ground(id++, "water", 0x2050C0, 500);
    water.groups[0] = animated(4, 250, true, 0);
    water.animateAlways = true;
    things.push_back(water);

    const struct
    {
        const char* name;
        uint32_t color;
        uint8_t patternX;
    } walls[] = {
        {"stone wall", 0x707070, 2},   {"brick wall", 0xA04030, 2}, {"wooden wall", 0x805020, 2},
        {"stone pillar", 0x606060, 1}, {"hedge", 0x306020, 2},      {"fence", 0x90683A, 2},
    };
    for (const auto& w : walls)
        things.push_back(wall(id++, w.name, w.color, w.patternX));

    const struct
    {
        const char* name;
        uint32_t color;
    } plain[] = {
        {"apple", 0xC02020}, {"bread", 0xC89048}, {"sword", 0xB0B8C0},  {"shield", 0x8A5A2A}, {"helmet", 0x9098A0},
        {"key", 0xD0B040},   {"rope", 0xA08050},  {"scroll", 0xE8DEC0}, {"bottle", 0x60A0D0},
    };
    for (const auto& p : plain)
        things.push_back(item(id++, p.name, p.color));

    FixtureThing coins = item(id++, "gold coins", 0xE8C020);
    coins.stackable = true;
    // The 4 × 2 pattern claims eight sprite ids, although shadeOf ignores the variant for items
    // and all eight look the same.
    coins.groups[0].patternX = 4;
    coins.groups[0].patternY = 2;
    coins.sales = {{"Banker", 1, 1}};
    things.push_back(coins);

    FixtureThing bag = item(id++, "bag", 0x8A6A3A);
    bag.container = true;
    bag.sales = {{"Trader", 10, 4}, {"Merchant", 15, 5}};
    things.push_back(bag);

    FixtureThing torch = item(id++, "torch", 0xF08020);
    torch.groups[0] = animated(3, 120, false, 0);
    torch.light = {6, 206};
    torch.hangable = true;
    things.push_back(torch);

    FixtureThing table = item(id++, "table", 0x7A4A20);
    // item() makes everything pickupable, so the table has to take that back.
    table.pickupable = false;
    table.blocking = true;
    table.elevation = 8;
    things.push_back(table);
    return things;
}

// Idle must come before moving, because the writers tell the groups apart by position. Idle takes
// 2 × 4 = 8 sprites, moving 2 × 4 × 3 = 24.
FixtureThing outfit()
{
    FixtureFrameGroup idle;
    idle.layers = 2;
    idle.patternX = kDirections;
    FixtureFrameGroup moving = animated(3, 100, false, 0);
    moving.layers = 2;
    moving.patternX = kDirections;
    return makeThing(ThingCategoryCreature, 1, "citizen", Shape::Outfit, 0xC8A070, {idle, moving});
}

// A rat: one layer, so the outfit colours leave it as drawn.
FixtureThing beast()
{
    FixtureFrameGroup idle;
    idle.patternX = kDirections;
    FixtureFrameGroup moving = animated(2, 120, false, 0);
    moving.patternX = kDirections;
    return makeThing(ThingCategoryCreature, 2, "rat", Shape::Beast, 0x8A7868, {idle, moving});
}

FixtureThing effect()
{
    return makeThing(ThingCategoryEffect, 1, "sparkles", Shape::Effect, 0x80C0FF, {animated(6, 75, false, 1)});
}

FixtureThing missile()
{
    FixtureFrameGroup group;
    group.patternX = 3;
    group.patternY = 3;
    return makeThing(ThingCategoryMissile, 1, "arrow", Shape::Missile, 0xB09060, {group});
}

// Shades above 1 can leave the byte range: the effect's blue, 255 × 1.3 = 331.5, is held at 255.
// Casting such a float to uint8_t without the clamp would be undefined.
uint8_t channel(uint32_t color, int shift, float shade)
{
    return uint8_t(std::clamp(float((color >> shift) & 0xFF) * shade, 0.0f, 255.0f));
}

// A cheap hash of the cell, for texture noise that never changes between runs.
uint32_t noise(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// How much of the base colour a pixel shows (0: transparent).
float shadeOf(const FixtureThing& thing, uint32_t variant, int phase, int x, int y, int side)
{
    // Distances are measured from the middle of the sprite, and the half pixel makes them
    // symmetric: at side 32, x runs from -15.5 to 15.5.
    const float cx = float(x) - float(side) / 2.0f + 0.5f;
    const float cy = float(y) - float(side) / 2.0f + 0.5f;
    const float radius = std::sqrt(cx * cx + cy * cy);
    switch (thing.shape) {
        case Shape::Ground:
            // The remainder of 0 to 39 spreads the shade from 0.80 to 1.19. The phase is part of
            // the hash, so the frames of animated water differ.
            return 0.8f + float(noise(thing.id, uint32_t(x + side * y), uint32_t(phase)) % 40) / 100.0f;
        case Shape::Wall: {
            const int row = y / 8;
            // Upright joints repeat every 16 pixels, shifted by 8 in odd rows and by 4 per
            // variant. Variant 0 has them at x 0 and 16 in row 0 and at 8 and 24 in row 1; variant
            // 1 has them at 12 and 28 in row 0.
            const bool mortar = y % 8 == 0 || (x + (row % 2) * 8 + int(variant) * 4) % 16 == 0;
            return mortar ? 0.5f : 1.0f;
        }
        case Shape::Item:
            // At side 32 this is a disc of radius 9.6 that darkens from about 1.18 in the middle
            // to 0.9 at the rim.
            return radius < float(side) * 0.3f ? 1.2f - radius / float(side) : 0.0f;
        case Shape::Outfit: {
            // A head and a body, leaning towards the direction it faces.
            const float lean = float(int(variant % kDirections) - 1) * 2.0f + float(phase % 2);
            // The head shifts by the full lean and the body by half. Directions 0 to 3 lean by -2,
            // 0, 2 and 4 pixels, and odd phases add 1, so the figure sways as it walks.
            const bool head = std::hypot(cx - lean, cy + 8.0f) < 5.0f;
            const bool body = std::abs(cx - lean / 2.0f) < 5.0f && cy > -3.0f && cy < 12.0f;
            return head || body ? 1.0f : 0.0f;
        }
        case Shape::Effect: {
            // The ring grows by 2 pixels a phase, from radius 2 to 12 over the effect's six
            // phases, which still fits a 32-pixel sprite.
            const float ring = 2.0f + float(phase) * 2.0f;
            return std::abs(radius - ring) < 1.5f ? 1.3f : 0.0f;
        }
        case Shape::Beast: {
            // The head sits on the side the rat faces (north, east, south, west).
            constexpr float kHeadX[] = {0.0f, 1.0f, 0.0f, -1.0f};
            constexpr float kHeadY[] = {-1.0f, 0.0f, 1.0f, 0.0f};
            const uint32_t facing = variant % kDirections;
            const float wiggle = float(phase % 2);
            // Odd phases move the body up by one pixel while head and tail stay put.
            const bool body = std::hypot(cx, cy - 5.0f + wiggle) < 6.5f;
            const bool head = std::hypot(cx - kHeadX[facing] * 7.0f, cy - 5.0f - kHeadY[facing] * 7.0f) < 3.5f;
            // A thin tail behind the body, away from the head.
            const float along = -(cx * kHeadX[facing] + (cy - 5.0f) * kHeadY[facing]);
            const float across = std::abs(cx * kHeadY[facing] - (cy - 5.0f) * kHeadX[facing]);
            const bool tail = along > 6.0f && along < 12.0f && across < 1.0f;
            // Head and body overlap, so the head is tested first to keep its brighter shade.
            if (head)
                return 1.1f;
            return body ? 1.0f : (tail ? 0.7f : 0.0f);
        }
        case Shape::Missile: {
            // A shaft pointing from the centre along the pattern's direction.
            const float dx = float(int(variant % 3) - 1);
            const float dy = float(int(variant / 3 % 3) - 1);
            const float along = cx * dx + cy * dy;
            const float across = std::abs(cx * dy - cy * dx);
            return along > -10.0f && along < 10.0f && across < 1.5f ? 1.0f : 0.0f;
        }
    }
    return 0.0f;
}

} // namespace

std::vector<FixtureThing> describeThings()
{
    std::vector<FixtureThing> things = items();
    things.push_back(outfit());
    things.push_back(beast());
    things.push_back(effect());
    things.push_back(missile());
    uint32_t nextSprite = 1;
    // Groups get adjoining id ranges in list order: the first ground has id 1, water 11 to 14 and
    // the missile 98 to 106. The loops need references, because the ids are stored in the things
    // themselves.
    for (auto& thing : things) {
        for (auto& group : thing.groups) {
            group.firstSpriteId = nextSprite;
            nextSprite += group.spriteCount();
        }
    }
    return things;
}

// Gives 0 for an empty list and 106 for the full description; paintAllSprites sizes its result by
// it.
uint32_t lastSpriteId(const std::vector<FixtureThing>& things)
{
    uint32_t last = 0;
    for (const auto& thing : things) {
        for (const auto& group : thing.groups)
            last = std::max(last, group.firstSpriteId + group.spriteCount() - 1);
    }
    return last;
}

std::vector<uint8_t> paintSprite(const FixtureThing& thing, const FixtureFrameGroup& group, uint32_t index, int side)
{
    // In the outfit's moving group (2 layers, 4 directions, 3 phases), index 13 is layer 13 % 2 =
    // 1, variant 13 / 2 % 4 = 2 and phase 13 / 8 = 1. Layers and pattern sizes are divisors here
    // and must not be 0.
    const uint32_t layer = index % group.layers;
    const uint32_t variant = index / group.layers % (uint32_t(group.patternX) * group.patternY * group.patternZ);
    const int phase = int(index / (uint32_t(group.layers) * group.patternX * group.patternY * group.patternZ));
    // A second layer is the outfit's colour template: pure yellow.
    const uint32_t color = layer == 0 ? thing.color : 0xFFFF00;

    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 4, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float shade = shadeOf(thing, variant, phase, x, y, side);
            // Skipped pixels keep alpha 0 and painted ones get 255, however dark; encodeRleSprite
            // separates its runs by that alpha.
            if (shade <= 0.0f)
                continue;
            uint8_t* pixel = &pixels[(size_t(y) * size_t(side) + size_t(x)) * 4];
            pixel[0] = channel(color, 16, shade);
            pixel[1] = channel(color, 8, shade);
            pixel[2] = channel(color, 0, shade);
            pixel[3] = 255;
        }
    }
    return pixels;
}

} // namespace fixtures
