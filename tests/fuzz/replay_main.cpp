// Feeds every file of the corpus directories named on the command line to
// the fuzz target it is linked with, so that the regular build replays the
// corpora without libFuzzer. A failing check aborts; the file is named first.
// As in a fuzzing campaign, a single allocation above its default memory
// limit (2 GiB) fails the replay: a parser must check sizes before it
// allocates.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/allocation_watch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kAllocationCeiling = size_t(2048) << 20;

std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::limitSingleAllocations(kAllocationCeiling);
    // Every path is made absolute before the first input runs: a target may
    // change the current directory, and later files must still be found.
    std::vector<std::filesystem::path> directories;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::is_directory(argv[i])) {
            std::fprintf(stderr, "no corpus directory %s\n", argv[i]);
            return 1;
        }
        directories.push_back(std::filesystem::absolute(argv[i]));
    }
    size_t replayed = 0;
    for (const auto& directory : directories) {
        for (const auto& file : corpusFiles(directory)) {
            const std::string bytes = readFile(file);
            std::fprintf(stderr, "replaying %s\n", file.c_str());
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    std::printf("replayed %zu files\n", replayed);
    return 0;
}
