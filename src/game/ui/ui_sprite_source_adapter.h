#pragma once

#include "ui/ui_sprite_source.h"

// The game's sprite set as the sprite widgets see it; the client registers
// it at its start.
class UISpriteSourceAdapter final : public UISpriteSource
{
public:
    bool isLoaded() const override;
    std::shared_ptr<Image> getSpriteImage(uint32_t spriteId) override;
};
