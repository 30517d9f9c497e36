/*
 * Reads, writes and deletes files for the resource manager. Virtual reads resolve the name and go
 * to PhysFS, with readFileContents first asking the download store for names under "/downloads/";
 * failed reads throw stdext::exception. Buffer writes use PhysFS only to check parent directories:
 * writeFileBuffer vets the name, gets a real directory from writeTargetDir, and lets
 * replaceFileAtomically swap the file in. Because the directory is asked for at each write,
 * writeInWorkDir can redirect one thread's writes. Buffer writes and deletes report failure by
 * returning false.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/resources/file_stream.h"
#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"

namespace {

constexpr std::string_view kDownloadsPrefix = "/downloads/";

std::string physfsError()
{
    // Asking for the last error code also resets it, so call this once per failure and before
    // another PhysFS call can replace the code.
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

// Write names come from scripts and servers: they must stay inside the write
// directory.
bool isConfinedWriteName(const std::string& name)
{
    // A trailing slash would name a directory, and an embedded NUL would cut the path short once
    // it is passed on as a C string.
    if (name.empty() || name.back() == '/' || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        // Whole components are compared: "a/../b" is refused at its second one, while "a..b" is an
        // ordinary name. The caller must have normalized the name, as only '/' separates
        // components here.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// write() may take less than it was given: if 4096 of 10000 bytes go out, the next round offers
// the remaining 5904. On failure errno is left for the caller to report.
bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Writes the bytes to a temporary file beside the target, syncs it and renames
// it over the target, so the target is either the old file or the whole new one.
bool replaceFileAtomically(const std::string& target, const uint8_t* data, size_t size, std::string& error)
{
    // The process id separates processes and the counter separates threads and repeated writes
    // within one, so two writers of the same target do not share a temporary file.
    static std::atomic<uint64_t> counter{0};
    // The name is cut so that the suffix cannot push a long name past what a
    // directory entry may hold.
    const size_t nameStart = target.rfind('/') + 1;
    // For "/w/a.txt" the name starts at 3 and the result looks like "/w/a.txt.tmp-123-1". Staying
    // in the target's own directory keeps the rename within one file system, which it needs to be
    // atomic.
    const std::string temporary = target.substr(0, nameStart + std::min<size_t>(target.size() - nameStart, 200)) +
                                  ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);

    // O_EXCL makes the open fail if the name is already there, so a leftover file or link is not
    // written through.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The replacement keeps the permissions of the file it replaces (a file
    // the user made private stays private).
    struct stat existing
    {
    };
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    // Syncing before the rename keeps a crash from leaving the target's name on data that had not
    // reached the disk. The error text is taken at once, because close() and unlink() may change
    // errno.
    bool ok = writeAll(fd, data, size) && ::fsync(fd) == 0;
    if (!ok)
        error = std::strerror(errno);
    // close() runs whatever happened before, and can itself report a late write error; "&& ok"
    // keeps the first error's text from being overwritten.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace

// A name under "/downloads/" that the store does not hold falls through to PhysFS. An empty file
// gives an empty string, so only an exception means failure.
std::string ResourceManager::readFileContents(const std::string& fileName)
{
    const std::string full = resolvePath(fileName);
    if (full.starts_with(kDownloadsPrefix)) {
        if (const auto download = findDownload(full.substr(kDownloadsPrefix.size())))
            return *download;
    }

    PHYSFS_File* file = PHYSFS_openRead(full.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", full, physfsError());

    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    // PhysFS gives a negative length when it cannot tell the size; sizes above 2147483647 bytes
    // are refused before the buffer is allocated.
    if (length < 0 || length > INT32_MAX) {
        PHYSFS_close(file);
        throw stdext::exception("unable to read file '{}': {}", full,
                                length < 0 ? physfsError() : std::string("file too large"));
    }
    std::string contents(size_t(length), '\0');
    const PHYSFS_sint64 read = PHYSFS_readBytes(file, contents.data(), PHYSFS_uint64(length));
    // Taken before the close, which could replace PhysFS's last error.
    const std::string readError = read != length ? physfsError() : std::string();
    PHYSFS_close(file);
    // A short read is an error, never a file with zeros at its end.
    if (read != length)
        throw stdext::exception("unable to read file '{}': {}", full, read < 0 ? readError : "short read");
    return contents;
}

void ResourceManager::readFileStream(const std::string& fileName, std::iostream& out)
{
    const std::string contents = readFileContents(fileName);
    if (contents.empty()) {
        // An empty file writes nothing and leaves the stream at end of file, so the caller's next
        // read stops at once.
        out.clear(std::ios::eofbit);
        return;
    }
    // Old error flags must go first, since a stream in a failed state ignores write(). The read
    // position then returns to the start for the caller.
    out.clear();
    out.write(contents.data(), std::streamsize(contents.size()));
    out.seekg(0, std::ios::beg);
}

// Goes straight to PhysFS without asking the download store, unlike readFileContents.
FileStreamPtr ResourceManager::openFile(const std::string& fileName)
{
    const std::string full = resolvePath(fileName);
    PHYSFS_File* file = PHYSFS_openRead(full.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", full, physfsError());
    return std::make_shared<FileStream>(full, file, false);
}

std::string ResourceManager::readFileContentsFromWorkDir(std::string_view fileName)
{
    const auto relative = safeRelativePath(fileName);
    if (relative.empty())
        throw stdext::exception("invalid workdir file path '{}'", fileName);
    const auto path = std::filesystem::path(m_workDir) / relative;
    // A directory opens like a file here, and only fails when read.
    std::error_code error;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, error))
        in.open(path, std::ios::binary);
    if (!in.is_open())
        throw stdext::exception("unable to open workdir file '{}'", path.generic_string());
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        // Rethrown as stdext::exception, the one type fileSha256InWorkDir catches.
        throw stdext::exception("unable to read workdir file '{}': {}", path.generic_string(), e.what());
    }
}

// The name goes to PhysFS unresolved and is opened in PhysFS's own write directory, so a redirect
// by writeInWorkDir does not reach it.
FileStreamPtr ResourceManager::createFile(const std::string& fileName)
{
    PHYSFS_File* file = PHYSFS_openWrite(fileName.c_str());
    if (!file)
        throw stdext::exception("failed to create file '{}': {}", fileName, physfsError());
    return std::make_shared<FileStream>(fileName, file, true);
}

bool ResourceManager::writeFileBuffer(const std::string& fileName, const uint8_t* data, uint32_t size,
                                      bool createDirectory)
{
    const std::string name = normalizeVirtualPath(fileName);
    if (!isConfinedWriteName(name)) {
        g_logger.error("Unable to write file '{}': the name leaves the write directory", fileName);
        return false;
    }

    // Asked for once, so the directories made below and the file itself end up under the same
    // root.
    const std::string targetDir = writeTargetDir();
    if (targetDir.empty()) {
        g_logger.error("Unable to write file '{}': no write directory is set", name);
        return false;
    }

    if (createDirectory) {
        std::string accumulated;
        // For "a/b/c.txt" this visits "a" and then "a/b", making each before the one inside it.
        // Without createDirectory a missing parent makes the write fail.
        for (const auto& component : std::filesystem::path(name).parent_path()) {
            const std::string part = component.generic_string();
            if (part.empty() || part == ".")
                continue;
            accumulated += accumulated.empty() ? part : "/" + part;
            PHYSFS_Stat stat{};
            // PhysFS looks through its whole search path, so a file of this name in a mounted
            // package also stops the write: it would clash with the new directory.
            if (PHYSFS_stat(accumulated.c_str(), &stat) && stat.filetype != PHYSFS_FILETYPE_DIRECTORY) {
                g_logger.error("Unable to create directory '{}': path is a file", accumulated);
                return false;
            }
            // The directory may exist in another search path only: make sure
            // the target directory has it too.
            std::error_code error;
            const auto directory = std::filesystem::path(targetDir) / accumulated;
            // create_directory returns false for a directory that is already there too; only a set
            // error means failure.
            if (!std::filesystem::create_directory(directory, error) && error) {
                g_logger.error("Unable to create directory '{}': {}", accumulated, error.message());
                return false;
            }
        }
    }

    std::string error;
    if (!replaceFileAtomically(targetDir + "/" + name, data, size, error)) {
        g_logger.error("Unable to write file '{}': {}", name, error);
        return false;
    }
    return true;
}

bool ResourceManager::writeFileContents(const std::string& fileName, std::string_view data)
{
    // Longer texts are cut to what a 32-bit count can hold.
    const auto size = uint32_t(std::min<size_t>(data.size(), UINT32_MAX));
    return writeFileBuffer(fileName, reinterpret_cast<const uint8_t*>(data.data()), size, false);
}

// Creates missing parent directories, which writeFileContents does not.
bool ResourceManager::writeFileContentsToWorkDir(const std::string& fileName, std::string_view data)
{
    return writeInWorkDir([&] {
        const auto size = uint32_t(std::min<size_t>(data.size(), UINT32_MAX));
        return writeFileBuffer(fileName, reinterpret_cast<const uint8_t*>(data.data()), size, true);
    });
}

bool ResourceManager::deleteFile(const std::string& fileName)
{
    // A name without a leading slash starts at the running script's directory, whereas
    // writeFileBuffer starts at the write directory. What was written as "a.txt" is therefore
    // deleted as "/a.txt".
    return PHYSFS_delete(resolvePath(fileName).c_str()) != 0;
}
