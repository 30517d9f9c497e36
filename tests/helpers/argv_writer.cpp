// Writes every argument after the first, one per line, to the file named by
// the first, then exits. Lets process tests see exactly what a child received.
// The file appears complete or not at all: it is written under another name
// and renamed.
#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    const std::string partial = std::string(argv[1]) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out)
        return 3;
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    if (std::fclose(out) != 0)
        return 4;
    return std::rename(partial.c_str(), argv[1]) == 0 ? 0 : 5;
}
