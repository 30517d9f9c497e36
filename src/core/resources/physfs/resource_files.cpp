// Reading and writing the files of the virtual file system: reads through
// PhysFS, writes into the write directory through the shared replacing write.

#include "core/resources/resource_manager.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <system_error>

#include "core/app/logger.h"
#include "core/base/posix_file.h"
#include "core/resources/file_stream.h"
#include "core/resources/physfs/physfs_support.h"
#include "core/stdext/exception.h"

namespace {

// The closing slash belongs to the prefix, so cutting it off "/downloads/a.png" leaves the bare
// name "a.png" for findDownload().
constexpr std::string_view kDownloadsPrefix = "/downloads/";

using PhysFsFilePtr = std::unique_ptr<PHYSFS_File, int (*)(PHYSFS_File*)>;

// Opens a file of the virtual tree for reading, or throws naming it.
PHYSFS_File* openRead(const std::string& full)
{
    if (!physfs::isReady())
        throw stdext::exception("unable to open file '{}': {}", full, physfs::kNotInitialised);
    PHYSFS_File* file = PHYSFS_openRead(full.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", full, physfs::lastError());
    // The caller owns the handle: readMountedFile() wraps it in a PhysFsFilePtr, openFile() gives
    // it to a FileStream.
    return file;
}

// Makes the directories above the name in the target directory. A directory
// that another source has already still gets made here; a file of that name
// in any source stops the write.
bool makeParentDirectories(const std::string& targetDir, const std::string& name)
{
    // Grows by one component a round, since create_directory() makes a single level: "a/b/c.txt"
    // makes "a", then "a/b".
    std::string accumulated;
    for (const auto& component : std::filesystem::path(name).parent_path()) {
        const std::string part = component.generic_string();
        if (part.empty() || part == ".")
            continue;
        accumulated += accumulated.empty() ? part : "/" + part;
        PHYSFS_Stat stat{};
        if (PHYSFS_stat(accumulated.c_str(), &stat) && stat.filetype != PHYSFS_FILETYPE_DIRECTORY) {
            g_logger.error("Unable to create directory '{}': path is a file", accumulated);
            return false;
        }
        std::error_code error;
        const auto directory = std::filesystem::path(targetDir) / accumulated;
        // create_directory() also returns false, with no error set, when the directory is there
        // already, so only false together with an error is a failure.
        if (!std::filesystem::create_directory(directory, error) && error) {
            g_logger.error("Unable to create directory '{}': {}", accumulated, error.message());
            return false;
        }
    }
    return true;
}

} // namespace

// A download of that name wins; without one, the path is still looked up in the mounted sources.
std::string ResourceManager::readFileContents(const std::string& fileName)
{
    const std::string full = resolvePath(fileName);
    if (full.starts_with(kDownloadsPrefix)) {
        if (const auto download = findDownload(full.substr(kDownloadsPrefix.size())))
            return *download;
    }
    return readMountedFile(full);
}

// Expects a path that is already resolved, as it goes to PhysFS unchanged. The smart pointer
// closes the handle on the throwing paths too.
std::string ResourceManager::readMountedFile(const std::string& full)
{
    const PhysFsFilePtr file(openRead(full), &PHYSFS_close);
    const PHYSFS_sint64 length = PHYSFS_fileLength(file.get());
    // PhysFS gives -1 when it cannot tell the length. The test also stops files above 2147483647
    // bytes before any memory is taken for them.
    if (length < 0 || length > INT32_MAX)
        throw stdext::exception("unable to read file '{}': {}", full,
                                length < 0 ? physfs::lastError() : std::string("file too large"));
    std::string contents(size_t(length), '\0');
    const PHYSFS_sint64 read = PHYSFS_readBytes(file.get(), contents.data(), PHYSFS_uint64(length));
    // A short read is an error, never a file with zeros at its end.
    if (read != length)
        throw stdext::exception("unable to read file '{}': {}", full,
                                read < 0 ? physfs::lastError() : std::string("short read"));
    return contents;
}

void ResourceManager::readFileStream(const std::string& fileName, std::iostream& out)
{
    const std::string contents = readFileContents(fileName);
    if (contents.empty()) {
        // Sets the state to exactly eofbit, so the caller sees an empty file as one already read
        // to its end.
        out.clear(std::ios::eofbit);
        return;
    }
    // Error flags left from earlier use would make the write below do nothing.
    out.clear();
    out.write(contents.data(), std::streamsize(contents.size()));
    // The caller reads from the start, whatever the read position was before.
    out.seekg(0, std::ios::beg);
}

// The stream reads through its handle until cache() is called on it. Downloads are not consulted
// here, unlike in readFileContents().
FileStreamPtr ResourceManager::openFile(const std::string& fileName)
{
    const std::string full = resolvePath(fileName);
    return std::make_shared<FileStream>(full, openRead(full), false);
}

// The name goes to PhysFS without resolvePath() and is taken relative to its write directory. An
// existing file is emptied as soon as it is opened.
FileStreamPtr ResourceManager::createFile(const std::string& fileName)
{
    if (!physfs::isReady())
        throw stdext::exception("failed to create file '{}': {}", fileName, physfs::kNotInitialised);
    PHYSFS_File* file = PHYSFS_openWrite(fileName.c_str());
    if (!file)
        throw stdext::exception("failed to create file '{}': {}", fileName, physfs::lastError());
    return std::make_shared<FileStream>(fileName, file, true);
}

// Failures are logged and returned as false, whereas the reading methods above throw.
bool ResourceManager::writeFileBuffer(const std::string& fileName, const uint8_t* data, uint32_t size,
                                      bool createDirectory)
{
    // Normalising comes first so that the name tested for confinement is the same one that is
    // joined to targetDir below.
    const std::string name = normalizeVirtualPath(fileName);
    if (!isConfinedWriteName(name)) {
        g_logger.error("Unable to write file '{}': the name leaves the write directory", fileName);
        return false;
    }

    const std::string targetDir = writeTargetDir();
    if (targetDir.empty()) {
        g_logger.error("Unable to write file '{}': no write directory is set", name);
        return false;
    }
    if (!physfs::isReady()) {
        g_logger.error("Unable to write file '{}': {}", name, physfs::kNotInitialised);
        return false;
    }

    // Without createDirectory no missing parent directories are made here.
    if (createDirectory && !makeParentDirectories(targetDir, name))
        return false;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // This is a path on the host, not in the virtual tree, and a set error code means that the
    // write failed.
    if (const auto error = posix::writeFileAtomically(targetDir + "/" + name, bytes)) {
        g_logger.error("Unable to write file '{}': {}", name, error.message());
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

bool ResourceManager::writeFileContentsToWorkDir(const std::string& fileName, std::string_view data)
{
    // Runs the same write inside writeInWorkDir(), and asks for the parent directories, which
    // writeFileContents() does not.
    return writeInWorkDir([&] {
        const auto size = uint32_t(std::min<size_t>(data.size(), UINT32_MAX));
        return writeFileBuffer(fileName, reinterpret_cast<const uint8_t*>(data.data()), size, true);
    });
}

// PhysFS deletes only inside its write directory, so a file that exists just in another mounted
// source gives false.
bool ResourceManager::deleteFile(const std::string& fileName)
{
    return physfs::isReady() && PHYSFS_delete(resolvePath(fileName).c_str()) != 0;
}

// The path is not resolved first. PhysFS makes it below the write directory, along with missing
// parents.
bool ResourceManager::makeDir(const std::string& directory)
{
    return physfs::isReady() && PHYSFS_mkdir(directory.c_str()) != 0;
}
