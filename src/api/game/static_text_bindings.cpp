// Class StaticText: a speech bubble over a map square.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/static_text.h"

namespace api {

void bindStaticText()
{
    using T = StaticText;
    registerClass<StaticText>();
    bindStatic("StaticText", "create", [] { return std::make_shared<StaticText>(); });
    // Message modes arrive as numbers.
    bindMethodAdapter<T>("addMessage", [](const std::shared_ptr<StaticText>& text, const std::string& name, int mode,
                                          const std::string& message) {
        return text && text->addMessage(name, Crv::MessageMode(mode), message);
    });
    bindMethod<T>("setText", &T::setText);
    bindMethod<T>("setFont", &T::setFont);
    bindMethod<T>("setColor", &T::setColor);
    bindMethod<T>("getColor", &T::getColor);
}

} // namespace api
