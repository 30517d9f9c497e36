#include "game/ui/ui_sprite_source_adapter.h"

#include <limits>

#include "game/assets/sprite_manager.h"
#include "graphics/image.h"

bool UISpriteSourceAdapter::isLoaded() const
{
    return g_sprites.isLoaded();
}

std::shared_ptr<Image> UISpriteSourceAdapter::getSpriteImage(uint32_t spriteId)
{
    // The sprite set numbers its sprites in int; no sprite lies above.
    if (spriteId > uint32_t(std::numeric_limits<int>::max()))
        return nullptr;
    bool isLoading = false;
    return g_sprites.getSpriteImage(int(spriteId), isLoading);
}
