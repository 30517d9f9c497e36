// Finds the work directory the way program entry does and writes what it found
// to the file named by its first argument: "found" or "missing", the work
// directory, then every mounted source, front first. Arguments: output file,
// the file the work directory must hold, the application's compact name.
// Tests run it from a directory and an executable location of their choosing,
// the two things the search depends on.
#include <cstdio>
#include <string>

#include <physfs.h>

#include "core/app/application.h"
#include "core/resources/resource_manager.h"

int main(int argc, char* argv[])
{
    if (argc < 4)
        return 2;
    g_app.setCompactName(argv[3]);
    g_resources.init(argv[0]);
    const bool found = g_resources.discoverWorkDir(argv[2]);

    const std::string partial = std::string(argv[1]) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out)
        return 3;
    std::fprintf(out, "%s\n%s\n", found ? "found" : "missing", g_resources.getWorkDir().c_str());
    char** mounts = PHYSFS_getSearchPath();
    for (char** mount = mounts; mount && *mount; ++mount)
        std::fprintf(out, "%s\n", *mount);
    PHYSFS_freeList(mounts);
    g_resources.terminate();
    if (std::fclose(out) != 0)
        return 4;
    return std::rename(partial.c_str(), argv[1]) == 0 ? 0 : 5;
}
