// Class AnimatedText: a floating number rising over a map square.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/animated_text.h"

namespace api {

void bindAnimatedText()
{
    using T = AnimatedText;
    registerClass<AnimatedText>();
    bindMethod<T>("getText", &T::getText);
    bindMethod<T>("getOffset", &T::getOffset);
    bindMethod<T>("getColor", &T::getColor);
}

} // namespace api
