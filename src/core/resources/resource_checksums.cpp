// Checksums of files as hexadecimal text, for comparing local files with the
// lists that updates bring.

#include "core/resources/resource_manager.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/app/logger.h"
#include "core/crypto/crypt.h"
#include "core/stdext/exception.h"

namespace {

// Large enough that reading the executable takes few calls.
constexpr size_t kReadBlockSize = 1 << 16;

// A real file's bytes, read in blocks, or nothing when it cannot be opened or read.
std::optional<std::string> readRealFile(const std::string& path)
{
    // Reading a 100000-byte file takes two useful calls: the first fills the block with 65536
    // bytes, the second gets 34464 and fails at the end of the file, but gcount() keeps the loop
    // going so that tail is appended. The third gets 0 bytes and stops it.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return std::nullopt;
    std::string bytes;
    std::error_code sizeUnknown;
    // The size is only a hint for reserve(): if it is unknown, or the file grows meanwhile, the
    // loop still decides how much is read.
    const auto size = std::filesystem::file_size(path, sizeUnknown);
    if (!sizeUnknown)
        bytes.reserve(size_t(size));
    std::vector<char> block(kReadBlockSize);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
        bytes.append(block.data(), size_t(in.gcount()));
    // The loop ends with the stream failed even after a good read, so only bad() tells a real read
    // error from the end of the file.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Only stdext::exception becomes nothing; other exceptions, such as a failed allocation, pass
// through to the caller.
std::optional<std::string> readOrNothing(const std::function<std::string()>& read)
{
    try {
        return read();
    } catch (const stdext::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string ResourceManager::selfChecksum()
{
    // An empty checksum marks "not computed yet", so a failed read leaves it empty and the next
    // call tries again.
    if (!m_selfChecksum.empty())
        return m_selfChecksum;
    const auto bytes = readRealFile(m_executablePath);
    if (!bytes)
        return {};
    m_selfChecksum = g_crypt.crc32(*bytes, false);
    return m_selfChecksum;
}

std::string ResourceManager::fileChecksum(const std::string& path)
{
    if (const auto it = m_fileChecksums.find(path); it != m_fileChecksums.end())
        return it->second;
    // A file that cannot be read now is tried again next time.
    const auto contents = readOrNothing([&] { return readMountedFile(path); });
    if (!contents)
        return {};
    return m_fileChecksums[path] = g_crypt.crc32(*contents, false);
}

// The keys are absolute virtual paths such as "/data/a.txt". Contents are read afresh without
// consulting m_fileChecksums, and files that cannot be read are left out.
std::unordered_map<std::string, std::string> ResourceManager::filesChecksums()
{
    std::unordered_map<std::string, std::string> checksums;
    for (const auto& path : listDirectoryFiles("/", true, true, true)) {
        if (const auto contents = readOrNothing([&] { return readMountedFile(path); }))
            checksums[path] = g_crypt.crc32(*contents, false);
    }
    return checksums;
}

std::string ResourceManager::fileSha256(const std::string& name)
{
    try {
        return g_crypt.sha256(readFileContents(name));
    } catch (const stdext::exception& e) {
        g_logger.debug("Unable to read '{}' for SHA-256: {}", name, e.what());
        return {};
    }
}

std::string ResourceManager::fileSha256InWorkDir(const std::string& name)
{
    // Testing the name first logs an unacceptable one as an error, while a file that is merely
    // missing gets a debug message below.
    if (safeRelativePath(name).empty()) {
        g_logger.error("Unable to read workdir file '{}' for SHA-256: not a path inside the work directory", name);
        return {};
    }
    try {
        return g_crypt.sha256(readFileContentsFromWorkDir(name));
    } catch (const stdext::exception& e) {
        g_logger.debug("Unable to read workdir file '{}' for SHA-256: {}", name, e.what());
        return {};
    }
}
