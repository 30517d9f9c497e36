// Runs the launcher the way program entry does, from wherever the probe's file
// is, and writes its answer to the file named by its first argument: "started"
// when another copy was started in its place, "stays" otherwise. Every
// argument, its own name first, goes on to the copy it starts.
#include <cstdio>
#include <string>
#include <vector>

#include "core/resources/resource_manager.h"

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    g_resources.init(argv[0]);
    const bool started = g_resources.launchCorrect(std::vector<std::string>(argv, argv + argc));
    g_resources.terminate();

    const std::string partial = std::string(argv[1]) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out)
        return 3;
    std::fputs(started ? "started\n" : "stays\n", out);
    if (std::fclose(out) != 0)
        return 4;
    return std::rename(partial.c_str(), argv[1]) == 0 ? 0 : 5;
}
