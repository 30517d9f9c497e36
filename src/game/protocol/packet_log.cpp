#include "game/protocol/packet_log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace packetlog {

namespace {

void rotateWhenFull()
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(kFileName, error);
    if (error || size < kMaxFileSize)
        return;
    // A failed rename leaves the file to grow rather than losing entries.
    std::filesystem::rename(kFileName, kOlderFileName, error);
}

} // namespace

void append(std::string_view entry)
{
    rotateWhenFull();
    std::ofstream file(std::string(kFileName), std::ios::binary | std::ios::app);
    if (!file)
        return;
    file.write(entry.data(), std::streamsize(entry.size()));
}

} // namespace packetlog
