/*
 * Tries confinedRealPath on the write directory, then the work directory, so a path that both
 * accept resolves inside the write directory; callers must check for empty.
 */
#include "api/framework/script_paths.h"

#include "core/resources/resource_manager.h"

namespace api {

std::string writablePath(std::string_view path)
{
    for (const std::string& directory : {g_resources.getWriteDir(), g_resources.getWorkDir()}) {
        const std::filesystem::path real = confinedRealPath(path, directory);
        if (!real.empty())
            return real.string();
    }
    return {};
}

} // namespace api
