#pragma once

#include <cstdint>
#include <memory>

class Image;

// What the sprite widget asks of the game's sprite set. The sprite set sits
// in the game layer above the widgets, so the game registers its source here
// at start-up; until then no sprite set is loaded and sprite widgets stay
// empty.
class UISpriteSource
{
public:
    virtual ~UISpriteSource() = default;
    virtual bool isLoaded() const { return false; }
    // The sprite's pixels, or none for an unknown or empty sprite.
    virtual std::shared_ptr<Image> getSpriteImage(uint32_t /*spriteId*/) { return nullptr; }
};

// The registered source, or the empty one; never null.
UISpriteSource& uiSpriteSource();
// Null restores the empty source. The source must outlive its registration.
void setUISpriteSource(UISpriteSource* source);
