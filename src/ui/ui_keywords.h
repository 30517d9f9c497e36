#pragma once

#include <string>

#include "core/base/const.h"
#include "ui/ui_widget_types.h"

// The words styles use for widget states, alignments, anchor edges and
// focus policies, and what they stand for.
namespace Fw {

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
