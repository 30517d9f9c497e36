#pragma once

#include <string>

#include "ui/ui_widget_types.h"

// The words styles use for widget states, alignments, anchor edges and
// focus policies, and what they stand for.
namespace Fw {

// Lower-cased and trimmed; a word that names no state gives StateInvalid.
WidgetState translateState(std::string word);

} // namespace Fw
