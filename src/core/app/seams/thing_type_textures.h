#pragma once

#include <cstddef>
#include <cstdint>

// The textures of the game's thing types, as the garbage collection sees
// them: the asset layer registers its thing types here while they are
// loaded; until then there is nothing to sweep. Categories are numbered in
// the order item, creature, effect, missile; a type is named by its category
// and its position in that category's list.
class ThingTypeTextures
{
public:
    static constexpr uint8_t kCategoryCount = 4;

    virtual size_t getThingTypeCount(uint8_t category) const = 0;
    // Whether the type has texture entries and the first of them holds a texture.
    virtual bool hasLoadedTextures(uint8_t category, size_t index) const = 0;
    // Milliseconds since the type's textures were last requested.
    virtual int64_t getTextureIdleTime(uint8_t category, size_t index) const = 0;
    // Drops the texture of each of the type's entries; the entries stay, so the
    // next request loads them again.
    virtual void releaseTextures(uint8_t category, size_t index) = 0;

protected:
    // Never deleted through this interface.
    ~ThingTypeTextures() = default;
};

extern ThingTypeTextures* g_thingTypeTextures;
