#include "ui/ui_keywords.h"

#include <string_view>
#include <utility>

#include "core/stdext/string.h"

namespace Fw {

WidgetState translateState(std::string word)
{
    static constexpr std::pair<std::string_view, WidgetState> kStates[] = {
        {"active", StateActive},   {"focus", StateFocus},         {"hover", StateHover},
        {"pressed", StatePressed}, {"disabled", StateDisabled},   {"checked", StateChecked},
        {"on", StateOn},           {"first", StateFirst},         {"middle", StateMiddle},
        {"last", StateLast},       {"alternate", StateAlternate}, {"dragging", StateDragging},
        {"hidden", StateHidden},   {"mobile", StateMobile},
    };
    stdext::tolower(word);
    stdext::trim(word);
    for (const auto& [name, state] : kStates) {
        if (word == name)
            return state;
    }
    return StateInvalid;
}

} // namespace Fw
