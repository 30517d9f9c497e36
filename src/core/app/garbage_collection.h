#pragma once

#include <cstddef>
#include <cstdint>

#include "core/app/seams/thing_type_textures.h"

// Releases memory that the program holds but no longer uses, a little at a
// time so that no pass of the logic loop stalls: the textures of thing types
// not drawn for a minute, cached textures that nobody else holds and that
// went unused for 25 minutes, and the garbage of the Lua state, collected in
// small steps. Everything runs on the logic thread, at the start of a pass.
//
// The collectors reach the layers above through the seams those layers
// register: g_thingTypeTextures, g_textureCache and g_scriptContext. A
// collector whose seam is not registered does nothing.
class GarbageCollection
{
public:
    static constexpr int64_t kThingTypeInterval = 2'000;
    static constexpr size_t kThingTypesPerCall = 500;
    static constexpr int64_t kThingTypeIdleTime = 60'000;
    static constexpr int64_t kTextureInterval = 1'800'000;
    static constexpr int64_t kTextureIdleTime = 1'500'000;
    static constexpr int64_t kLuaInterval = 900'000;
    static constexpr uint8_t kLuaCyclesPerRequest = 2;
    static constexpr int64_t kLuaStepSpacing = 10;

    // Runs the collectors that are due; called once per pass of the logic loop.
    // Each collector's interval counts from its previous run.
    static void poll();
    // Asks for two full Lua cycles, collected one step per poll at most every
    // kLuaStepSpacing milliseconds. A request replaces what is left of the
    // previous one.
    static void lua();
    // Sweeps the next kThingTypesPerCall thing types, category by category.
    static void thingType();
    // Forgets the cached textures that went unused for kTextureIdleTime.
    static void texture();
};

// Where the thing-type collector stands: the category and the position in it
// of the next type to look at. It starts before the first category.
class ThingTypeSweep
{
public:
    // Looks at up to kThingTypesPerCall types of the current category from the
    // current position, dropping the textures of the idle ones, and moves on
    // to the next category when it reaches the end of the list (at once for
    // an empty list, or one that shrank below the position).
    void step(ThingTypeTextures& things);

    uint8_t getCategory() const { return m_category; }
    uint64_t getIndex() const { return m_index; }

private:
    uint8_t m_category = ThingTypeTextures::kCategoryCount;
    uint64_t m_index = 0;
};
