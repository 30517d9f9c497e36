// Class UISprite: the widget that shows one sprite of the sprite set.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_sprite.h"

namespace api {

void bindUISprite()
{
    using W = UISprite;
    registerClass<UISprite, UIWidget>();
    bindStatic("UISprite", "create", [] { return std::make_shared<UISprite>(); });
    bindMethod<W>("setSpriteId", &W::setSpriteId);
    bindMethod<W>("clearSprite", &W::clearSprite);
    bindMethod<W>("getSpriteId", &W::getSpriteId);
    bindMethod<W>("setSpriteColor", &W::setSpriteColor);
    bindMethod<W>("hasSprite", &W::hasSprite);
}

} // namespace api
