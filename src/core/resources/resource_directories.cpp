// Real directories, reached without the virtual file system: listings, the
// work directory's own files, and where this thread's writes land.

#include "core/resources/resource_manager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/app/logger.h"
#include "core/base/scope_guard.h"
#include "core/stdext/exception.h"

namespace {

// The work directory while this thread runs a "ToWorkDir" write.
thread_local const std::string* t_workDirWrite = nullptr;

void collectFiles(const std::filesystem::path& path, bool filenameOnly, bool recursive,
                  std::vector<std::filesystem::path>& visited, std::vector<std::string>& files)
{
    // Links are followed, so a link back up the tree must not make the walk endless.
    std::error_code error;
    visited.push_back(std::filesystem::canonical(path, error));
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (recursive && entry.is_directory()) {
            const auto target = std::filesystem::canonical(entry.path(), error);
            if (std::find(visited.begin(), visited.end(), target) == visited.end())
                collectFiles(entry.path(), filenameOnly, recursive, visited, files);
            continue;
        }
        files.push_back(filenameOnly ? entry.path().filename().string() : entry.path().generic_string());
    }
    visited.pop_back();
}

} // namespace

std::vector<std::string> ResourceManager::getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive)
{
    if (!std::filesystem::exists(path))
        return {};
    return discoverPath(path, filenameOnly, recursive);
}

std::vector<std::string> ResourceManager::discoverPath(const std::filesystem::path& path, bool filenameOnly,
                                                       bool recursive)
{
    // Listing only reads the directory: mounting it would let its files shadow
    // the program's own scripts and assets.
    std::vector<std::filesystem::path> visited;
    std::vector<std::string> files;
    collectFiles(path, filenameOnly, recursive, visited, files);
    return files;
}

bool ResourceManager::fileExistsInWorkDir(std::string_view fileName)
{
    const auto relative = safeRelativePath(fileName);
    if (relative.empty())
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(m_workDir) / relative, error);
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
        throw stdext::exception("unable to read workdir file '{}': {}", path.generic_string(), e.what());
    }
}

std::string ResourceManager::getWriteDir() const
{
    std::lock_guard lock(m_writeDirMutex);
    return m_writeDir;
}

std::string ResourceManager::writeTargetDir() const
{
    if (t_workDirWrite)
        return *t_workDirWrite;
    return getWriteDir();
}

bool ResourceManager::writeInWorkDir(const std::function<bool()>& write)
{
    if (m_workDir.empty()) {
        g_logger.error("Unable to write into the work directory: no work directory was found");
        return false;
    }
    bool result;
    {
        // Only this thread's writes go to the work directory; the process-wide
        // write directory never changes, so other threads' writes stay put.
        t_workDirWrite = &m_workDir;
        const ScopeGuard endRedirect([] { t_workDirWrite = nullptr; });
        result = write();
    }
    addSearchPath(m_workDir, true);
    return result;
}
