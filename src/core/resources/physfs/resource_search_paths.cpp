// The virtual file system's set-up on PhysFS: start and end, the user, work
// and write directories, the mounted sources, and what exists where.

#include "core/resources/resource_manager.h"

#include <algorithm>
#include <climits>
#include <system_error>

#include <unistd.h>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/resources/physfs/physfs_support.h"

namespace {

// Has to match the prefix used for reading file contents, or fileExists() and readFileContents()
// would disagree on what a download is.
constexpr std::string_view kDownloadsPrefix = "/downloads/";

// PhysFS leaves a source that is mounted already where it is: take it out first
// so that it lands where asked and stays recorded once.
bool mountSource(const std::string& path, bool pushFront, std::deque<std::string>& record)
{
    // PhysFS refuses to unmount a source while files are open in it. The record is then left
    // alone, and the mount below reports success without moving the source.
    if (PHYSFS_getMountPoint(path.c_str()) && PHYSFS_unmount(path.c_str())) {
        const auto it = std::find(record.begin(), record.end(), path);
        if (it != record.end())
            record.erase(it);
    }
    // The null mount point puts the source at the root of the tree. PhysFS appends on a non-zero
    // last argument, so pushFront passes 0 to have it searched first.
    return PHYSFS_mount(path.c_str(), nullptr, pushFront ? 0 : 1) != 0;
}

} // namespace

// Has to run before the methods that test physfs::isReady(), which fail or come back empty until
// then.
void ResourceManager::init(const char* argv0)
{
    PHYSFS_init(argv0);
    // PhysFS does not follow symbolic links unless told to.
    PHYSFS_permitSymbolicLinks(1);

    // The running executable as the system reports it.
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length > 0) {
        // readlink() adds no terminating zero, so the length it returned sets the end of the
        // string.
        m_executablePath.assign(buffer, size_t(length));
    } else if (argv0) {
        std::error_code error;
        // A relative argv0 is resolved against the current directory, so init() must come before
        // anything changes that.
        m_executablePath = std::filesystem::absolute(argv0, error).string();
    }
}

// Can be called when PhysFS was never started. Shutting PhysFS down drops its mounts, so the
// records of them are emptied to match.
void ResourceManager::terminate()
{
    if (physfs::isReady())
        PHYSFS_deinit();
    m_searchPaths.clear();
    m_workDir.clear();
    // m_writeDir is changed under this mutex, here as in setWriteDir().
    std::lock_guard lock(m_writeDirMutex);
    m_writeDir.clear();
}

std::string ResourceManager::getUserDir()
{
    if (!physfs::isReady())
        return {};
    // Both names are taken at the first call that finds PhysFS running and kept, so the
    // application must have set them by then.
    static const std::string orgName = g_app.getOrganizationName();
    static const std::string appName = g_app.getCompactName();
    const char* dir = PHYSFS_getPrefDir(orgName.c_str(), appName.c_str());
    // PhysFS creates this directory if needed and ends it with a separator, which lets
    // setupUserWriteDir() append a name directly.
    return dir ? dir : "";
}

// Mounts the candidates in turn until existentFile shows up. The check looks through all mounted
// sources, so run this before mounting another source that holds the same file, or the first
// candidate that mounts is taken.
bool ResourceManager::discoverWorkDir(std::string_view existentFile)
{
    if (!physfs::isReady())
        return false;
    const std::string base = PHYSFS_getBaseDir() ? PHYSFS_getBaseDir() : "";
    // PhysFS's base directory ends with a separator, so "/opt/app/bin/" gives "/opt/app/bin/../"
    // for the fourth entry.
    const std::string candidates[] = {
        g_platform.getCurrentDir(),
        base,
        base + "/game_data/",
        base + "../",
        base + "../share/" + g_app.getCompactName() + "/",
    };

    const std::string file(existentFile);
    for (const auto& candidate : candidates) {
        if (candidate.empty() || !PHYSFS_mount(candidate.c_str(), nullptr, 0))
            continue;
        if (PHYSFS_exists(file.c_str())) {
            g_logger.debug("Found work dir at '{}'", candidate);
            // The match stays mounted in front, but it is remembered in m_workDir and not in
            // m_searchPaths.
            m_workDir = candidate;
            return true;
        }
        PHYSFS_unmount(candidate.c_str());
    }
    return false;
}

bool ResourceManager::setupUserWriteDir(const std::string& appWriteDirName)
{
    if (!physfs::isReady()) {
        g_logger.error("Unable to create write directory '{}': {}", appWriteDirName, physfs::kNotInitialised);
        return false;
    }
    // An override replaces the per-user directory entirely, and appWriteDirName is then used only
    // in the message above.
    if (!m_userDirOverride.empty()) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(m_userDirOverride, error);
        if (error) {
            g_logger.error("Unable to resolve user directory '{}': {}", m_userDirOverride, error.message());
            return false;
        }
        const std::string dir = absolute.generic_string();
        std::filesystem::create_directories(absolute, error);
        if (error) {
            g_logger.error("Unable to create user directory '{}': {}", dir, error.message());
            return false;
        }
        return setWriteDir(dir);
    }

    const std::string userDir = getUserDir();
    const std::string dir = userDir + appWriteDirName;
    // PHYSFS_setWriteDir() refuses a directory that does not exist. PHYSFS_mkdir() works only
    // below the write directory, so the second attempt makes the user directory the write
    // directory first and creates the new one inside it.
    if (PHYSFS_setWriteDir(dir.c_str()))
        return setWriteDir(dir);
    if (PHYSFS_setWriteDir(userDir.c_str()) && PHYSFS_mkdir(appWriteDirName.c_str()))
        return setWriteDir(dir);
    g_logger.error("Unable to create write directory '{}': {}", dir, physfs::lastError());
    // The attempts above replaced PhysFS's write directory: put the old one back.
    PHYSFS_setWriteDir(m_writeDir.empty() ? nullptr : m_writeDir.c_str());
    return false;
}

// The unnamed second parameter has no effect. PhysFS also refuses the change while files are open
// for writing.
bool ResourceManager::setWriteDir(const std::string& writeDir, bool)
{
    if (!physfs::isReady()) {
        g_logger.error("Unable to set write directory '{}': {}", writeDir, physfs::kNotInitialised);
        return false;
    }
    if (!PHYSFS_setWriteDir(writeDir.c_str())) {
        g_logger.error("Unable to set write directory '{}': {}", writeDir, physfs::lastError());
        // PhysFS leaves no write directory after a refusal: put the old one back.
        if (!m_writeDir.empty())
            PHYSFS_setWriteDir(m_writeDir.c_str());
        return false;
    }
    // The old directory leaves the search path before the new one joins it; setting the same
    // directory again just moves it to the end.
    if (!m_writeDir.empty())
        removeSearchPath(m_writeDir);
    {
        std::lock_guard lock(m_writeDirMutex);
        m_writeDir = writeDir;
    }
    // Mounted last, so other sources win when they hold a file of the same name. A failed mount is
    // logged, and the result is still true because the write directory itself is set.
    if (!addSearchPath(writeDir, false))
        g_logger.error("Unable to add write '{}' directory to search path", writeDir);
    return true;
}

// Tries path as given, then appended to each recorded source until one mounts: with "/opt/app"
// recorded, "/mods" is tried as "/opt/app/mods". Nothing inserts a slash between the two.
bool ResourceManager::addSearchPath(const std::string& path, bool pushFront)
{
    if (!physfs::isReady())
        return false;
    std::string mounted;
    if (mountSource(path, pushFront, m_searchPaths)) {
        mounted = path;
    } else {
        // A copy: mounting may take a recorded path out of the record.
        const auto searchPaths = m_searchPaths;
        for (const auto& searchPath : searchPaths) {
            const std::string candidate = searchPath + path;
            if (mountSource(candidate, pushFront, m_searchPaths)) {
                mounted = candidate;
                break;
            }
        }
        if (mounted.empty())
            return false;
    }
    // Still recorded when PhysFS could not move it (files are open in it).
    if (std::find(m_searchPaths.begin(), m_searchPaths.end(), mounted) != m_searchPaths.end())
        return true;
    // The record keeps the order in which PhysFS searches, so both are extended at the same end.
    if (pushFront)
        m_searchPaths.push_front(mounted);
    else
        m_searchPaths.push_back(mounted);
    return true;
}

// Takes the string that was actually mounted, such as the "/opt/app/mods" that addSearchPath() may
// have built. While files are open in the source PhysFS refuses, and the record stays.
bool ResourceManager::removeSearchPath(const std::string& path)
{
    if (!physfs::isReady() || !PHYSFS_unmount(path.c_str()))
        return false;
    const auto it = std::find(m_searchPaths.begin(), m_searchPaths.end(), path);
    if (it != m_searchPaths.end())
        m_searchPaths.erase(it);
    return true;
}

void ResourceManager::searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt)
{
    const std::string dir = resolvePath(packagesDir);
    const auto names = listDirectoryFiles(dir, false, true);
    // Each package is put in front of the one before, so walking the sorted names backwards leaves
    // the first name searched first: b.zip is mounted, then a.zip ahead of it.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!it->ends_with(packageExt))
            continue;
        // The source that provides the package holds it under its virtual
        // path: the directory's source alone would miss any directories above.
        const std::string virtualPath = (dir.ends_with('/') ? dir : dir + "/") + *it;
        // A package "/mods/a.zip" provided by the source "/opt/app" becomes "/opt/app/mods/a.zip",
        // a path on the host that can be mounted.
        const std::string package = getRealDir(virtualPath) + virtualPath;
        if (!addSearchPath(package, true))
            g_logger.error("Unable to read package '{}': {}", package, physfs::lastError());
    }
}

// Without recursive, subdirectories are listed by name like files. With it they are replaced by
// the files below them, so an empty one leaves no entry.
std::vector<std::string> ResourceManager::listDirectoryFiles(const std::string& directoryPath, bool fullPath, bool raw,
                                                             bool recursive)
{
    const std::string dir = raw ? directoryPath : resolvePath(directoryPath);
    std::vector<std::string> files;
    char** entries = physfs::isReady() ? PHYSFS_enumerateFiles(dir.c_str()) : nullptr;
    if (!entries)
        return files;

    for (char** entry = entries; *entry; ++entry) {
        const std::string name = *entry;
        const std::string childPath = dir == "/" ? "/" + name : dir + "/" + name;
        PHYSFS_Stat stat{};
        const bool isDirectory = PHYSFS_stat(childPath.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
        // When "/data" is listed, the nested "/data/ui/a.png" loses its first 6 characters and
        // becomes "ui/a.png"; under "/" only the leading slash goes.
        if (recursive && isDirectory) {
            // Descend by the child's own path, whatever the flags, and give
            // nested names relative to the listed directory when full paths
            // are not asked for.
            for (auto& nested : listDirectoryFiles(childPath, true, true, true))
                files.push_back(fullPath ? std::move(nested) : nested.substr(dir == "/" ? 1 : dir.size() + 1));
            continue;
        }
        files.push_back(fullPath ? childPath : name);
    }
    // PhysFS allocated the list and has to free it; the names were copied into strings above.
    PHYSFS_freeList(entries);
    // searchAndAddPackages() relies on this order to decide which package comes first.
    std::sort(files.begin(), files.end());
    return files;
}

bool ResourceManager::fileExists(const std::string& fileName)
{
    const std::string resolved = resolvePath(fileName);
    if (resolved.starts_with(kDownloadsPrefix))
        return findDownload(resolved.substr(kDownloadsPrefix.size())) != nullptr;
    // PHYSFS_exists() is true for directories as well, so these are ruled out separately.
    return physfs::isReady() && PHYSFS_exists(resolved.c_str()) && !directoryExists(fileName);
}

bool ResourceManager::directoryExists(const std::string& directoryName)
{
    // This exact spelling counts as a directory even before PhysFS is started.
    if (directoryName == "/downloads")
        return true;
    if (!physfs::isReady())
        return false;
    PHYSFS_Stat stat{};
    const std::string resolved = resolvePath(directoryName);
    return PHYSFS_stat(resolved.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

// Gives the source that provides the path, a directory or an archive, and not the full path of the
// file; empty if no source has it.
std::string ResourceManager::getRealDir(const std::string& path)
{
    if (!physfs::isReady())
        return {};
    const std::string resolved = resolvePath(path);
    const char* dir = PHYSFS_getRealDir(resolved.c_str());
    return dir ? dir : "";
}

// The path is joined as it was passed, not as resolved. The result names a file on the host only
// when the source is a directory and not an archive.
std::string ResourceManager::getRealPath(const std::string& path)
{
    return getRealDir(path) + "/" + path;
}

// The time comes from the platform layer, which gets the joined host path and not the virtual one.
int64_t ResourceManager::getFileTime(const std::string& fileName)
{
    return g_platform.getFileModificationTime(getRealPath(fileName));
}
