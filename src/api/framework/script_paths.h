#pragma once

// Real paths that scripts hand to operations writing outside the virtual
// file system (the log file, file copies and removals).

#include <string>
#include <string_view>

namespace api {

// The real path inside the write directory or, failing that, the work
// directory that the script's path names (a relative path is taken from the
// write directory); empty when it lies in neither.
std::string writablePath(std::string_view path);

} // namespace api
