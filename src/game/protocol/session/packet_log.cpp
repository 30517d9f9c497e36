#include "game/protocol/session/packet_log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace packetlog {

namespace {

// Whether appending the entry would take a non-empty file past the cap. An
// entry larger than the cap on its own still goes to a file of its own.
bool wouldPassCap(size_t entrySize)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(kFileName, error);
    return !error && size > 0 && size + entrySize > kMaxFileSize;
}

} // namespace

void append(std::string_view entry)
{
    std::ios::openmode mode = std::ios::binary | std::ios::app;
    if (wouldPassCap(entry.size())) {
        std::error_code error;
        std::filesystem::rename(kFileName, kOlderFileName, error);
        // A file that cannot be set aside (the older name is taken by a
        // directory, say) is started again: the cap holds, and the log goes
        // on recording the newest failures, the ones being looked into,
        // instead of none for as long as the obstacle stays.
        if (error)
            mode = std::ios::binary | std::ios::trunc;
    }
    std::ofstream file(std::string(kFileName), mode);
    if (!file)
        return;
    file.write(entry.data(), std::streamsize(entry.size()));
}

} // namespace packetlog
