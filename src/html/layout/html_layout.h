#pragma once

// The HTML layer's answer to the widget core's layout steps: the white-space
// rules, the size pass and the flow placement. The program installs it at
// start-up, tests around the cases that need it.

namespace html::layout {

void installHtmlLayout();
void removeHtmlLayout();

} // namespace html::layout
