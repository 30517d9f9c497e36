#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/const.h"
#include "ui/ui_widget_types.h"

// The words styles use for widget states, alignments, anchor edges and
// focus policies, and what they stand for.
namespace Fw {

// The value a table gives a word, or otherwise when the word is not in it.
template<typename T, size_t N>
T lookUpWord(const std::pair<std::string_view, T> (&table)[N], std::string_view word, T otherwise)
{
    for (const auto& [name, value] : table) {
        if (word == name)
            return value;
    }
    return otherwise;
}

// Lower-cased and trimmed; a word that names no state gives StateInvalid.
WidgetState translateState(std::string word);

// Lower-cased, white space removed: "left", "right", "top", "bottom",
// "center" and the four corners ("topleft" ...); anything else is AlignNone.
AlignmentFlag translateAlignment(std::string word);

// Lower-cased: the hyphenated placements ("top-left", "center-bottom" ...,
// "center" or "middle"); "auto" and "" give AlignNone, anything else top left.
AlignmentFlag translatePlacement(std::string word);

// Lower-cased, white space removed: "top", "bottom", "left", "right",
// "verticalcenter", "horizontalcenter"; anything else is AnchorNone.
AnchorEdge translateAnchorEdge(std::string word);

// Lower-cased and trimmed: "first" or "last"; anything else is no auto-focus.
AutoFocusPolicy translateAutoFocusPolicy(std::string word);

} // namespace Fw
