#pragma once

// Keys of a markup node that run Lua: "!" expression keys, "@" handlers, "&"
// bindings, and "__class", which picks the Lua table that makes the widget.
// Markup built from untrusted text (strings, HTML attributes, CSS) drops them.

#include <string_view>

bool isScriptMarkupKey(std::string_view tag);
