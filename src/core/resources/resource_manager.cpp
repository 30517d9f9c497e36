/*
 * Sets up PhysFS and keeps the search path, write directory and work directory that the other
 * resource code relies on. init must come first; discoverWorkDir and setupUserWriteDir then choose
 * the directories, and addSearchPath mounts further sources. m_searchPaths records in order what
 * addSearchPath mounted, and is changed together with PhysFS's own list. Virtual names pass
 * through resolvePath, which puts relative ones under the running script's directory, while work
 * directory names pass through safeRelativePath. Writes find their real directory through
 * writeTargetDir, which prefers this thread's redirect over the shared write directory.
 */
#include "core/resources/resource_manager.h"

#include <algorithm>
#include <climits>
#include <system_error>

#include <physfs.h>
#include <unistd.h>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/stdext/string.h"
#include "core/app/pre_drawing.h"
#include "core/app/script_context.h"

namespace {

std::string physfsError()
{
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

std::string forwardSlashes(const std::filesystem::path& path)
{
    std::string text = path.generic_string();
    return text;
}

} // namespace

// "//data\a.txt" becomes "data/a.txt", and a path of slashes alone becomes empty. ".." components
// and doubled inner slashes stay, so this alone does not confine a path.
std::string normalizeVirtualPath(std::string_view path)
{
    std::string normalized(path);
    stdext::replace_all(normalized, "\\", "/");
    const size_t first = normalized.find_first_not_of('/');
    normalized.erase(0, first == std::string::npos ? normalized.size() : first);
    return normalized;
}

// An empty result means the path was refused, and callers must test for it before joining. The
// path is judged after folding: "a/../b" gives "b", but "a/../../b" folds to "../b" and is
// refused. A leading slash is merely dropped, so "/a" means "a" inside the base directory.
std::filesystem::path safeRelativePath(std::string_view path)
{
    const std::string normalized = normalizeVirtualPath(path);
    if (normalized.find('\0') != std::string::npos)
        return {};
    const std::filesystem::path folded = std::filesystem::path(normalized).lexically_normal();
    const std::string text = folded.generic_string();
    // "a/.." folds to ".", the base directory itself, which is refused because callers want
    // something inside it.
    if (text.empty() || folded.has_root_name() || folded.has_root_directory() || text == "." || text == ".." ||
        text.starts_with("../"))
        return {};
    // A drive-style first component ("C:") would name another root elsewhere.
    const std::string first = text.substr(0, text.find('/'));
    if (first.size() == 2 && first[1] == ':')
        return {};
    return folded;
}

void ResourceManager::init(const char* argv0)
{
    PHYSFS_init(argv0);
    // PhysFS ignores symbolic links unless told otherwise.
    PHYSFS_permitSymbolicLinks(1);

    // The running executable as the system reports it.
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length > 0) {
        // readlink adds no terminating zero, so the length it returns must bound the copy.
        m_executablePath.assign(buffer, size_t(length));
    } else if (argv0) {
        std::error_code error;
        // A relative argv0 is completed from the current directory, so init has to run before the
        // process changes directory.
        m_executablePath = std::filesystem::absolute(argv0, error).string();
    }
}

void ResourceManager::terminate()
{
    PHYSFS_deinit();
    m_searchPaths.clear();
    m_workDir.clear();
    // Only the write directory has a lock, the same one getWriteDir takes when it copies the
    // value.
    std::lock_guard lock(m_writeDirMutex);
    m_writeDir.clear();
}

std::string ResourceManager::getUserDir()
{
    // Both names are fixed at the first call, so the application must have set them by then.
    static const std::string orgName = g_app.getOrganizationName();
    static const std::string appName = g_app.getCompactName();
    // PhysFS creates this directory if needed and ends it with a separator, which is why
    // setupUserWriteDir can append a name directly.
    const char* dir = PHYSFS_getPrefDir(orgName.c_str(), appName.c_str());
    return dir ? dir : "";
}

bool ResourceManager::discoverWorkDir(std::string_view existentFile)
{
    const std::string base = PHYSFS_getBaseDir() ? PHYSFS_getBaseDir() : "";
    // Order matters, as the first candidate holding the file wins: the current directory comes
    // before places around the executable.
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
        // This asks the whole search path, not just the candidate, so it identifies the right
        // directory only while no earlier mount holds the file.
        if (PHYSFS_exists(file.c_str())) {
            g_logger.debug("Found work dir at '{}'", candidate);
            // The winner stays mounted at the front but is not recorded in m_searchPaths; that
            // happens when it goes through addSearchPath, as writeInWorkDir does.
            m_workDir = candidate;
            return true;
        }
        PHYSFS_unmount(candidate.c_str());
    }
    return false;
}

bool ResourceManager::setupUserWriteDir(const std::string& appWriteDirName)
{
    // An override replaces the per-user location completely: appWriteDirName is not appended to
    // it.
    if (!m_userDirOverride.empty()) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(m_userDirOverride, error);
        if (error) {
            g_logger.error("Unable to resolve user directory '{}': {}", m_userDirOverride, error.message());
            return false;
        }
        const std::string dir = forwardSlashes(absolute);
        // An existing directory is no error here, so the error code is tested instead of the
        // return value.
        std::filesystem::create_directories(absolute, error);
        if (error) {
            g_logger.error("Unable to create user directory '{}': {}", dir, error.message());
            return false;
        }
        return setWriteDir(dir);
    }

    const std::string userDir = getUserDir();
    const std::string dir = userDir + appWriteDirName;
    // This first call only tests whether the directory exists; setWriteDir sets it again and does
    // the recording and mounting.
    if (PHYSFS_setWriteDir(dir.c_str()))
        return setWriteDir(dir);
    // PhysFS can create directories only below its write directory, so the user directory takes
    // that role while the subdirectory is made.
    if (PHYSFS_setWriteDir(userDir.c_str()) && PHYSFS_mkdir(appWriteDirName.c_str()))
        return setWriteDir(dir);
    g_logger.error("Unable to create write directory '{}': {}", dir, physfsError());
    // The attempts above replaced PhysFS's write directory: put the old one back.
    PHYSFS_setWriteDir(m_writeDir.empty() ? nullptr : m_writeDir.c_str());
    return false;
}

// Nothing recorded changes until PhysFS accepts the new directory. The old one then leaves the
// search path, and the new one joins at the back, where sources mounted earlier win over its
// files.
bool ResourceManager::setWriteDir(const std::string& writeDir, bool)
{
    if (!PHYSFS_setWriteDir(writeDir.c_str())) {
        g_logger.error("Unable to set write directory '{}': {}", writeDir, physfsError());
        // PhysFS leaves no write directory after a refusal: put the old one back.
        if (!m_writeDir.empty())
            PHYSFS_setWriteDir(m_writeDir.c_str());
        return false;
    }
    if (!m_writeDir.empty())
        removeSearchPath(m_writeDir);
    {
        // The lock covers just the assignment, so a reader in getWriteDir sees either the old or
        // the new path whole.
        std::lock_guard lock(m_writeDirMutex);
        m_writeDir = writeDir;
    }
    // Failing to mount is logged but still returns true, because writing works without it.
    if (!addSearchPath(writeDir, false))
        g_logger.error("Unable to add write '{}' directory to search path", writeDir);
    return true;
}

namespace {

// PhysFS leaves a source that is mounted already where it is: take it out first
// so that it lands where asked and stays recorded once.
bool mountSource(const std::string& path, bool pushFront, std::deque<std::string>& record)
{
    // Unmounting fails while files in the source are open. The record is then left alone, and the
    // mount below succeeds without moving the source.
    if (PHYSFS_getMountPoint(path.c_str()) && PHYSFS_unmount(path.c_str())) {
        const auto it = std::find(record.begin(), record.end(), path);
        if (it != record.end())
            record.erase(it);
    }
    return PHYSFS_mount(path.c_str(), nullptr, pushFront ? 0 : 1) != 0;
}

} // namespace

// Tries the path as given, then behind each recorded path in search order: with "/game/" recorded,
// "mods" is tried as "/game/mods". The parts are joined without a separator, so one of them must
// bring it.
bool ResourceManager::addSearchPath(const std::string& path, bool pushFront)
{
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
    // The record mirrors PhysFS's order, with the front searched first.
    if (pushFront)
        m_searchPaths.push_front(mounted);
    else
        m_searchPaths.push_back(mounted);
    return true;
}

// The path must be spelled as it was mounted: a source found behind a recorded path goes by the
// joined name. If PhysFS refuses, the record keeps the entry, since the source is still mounted.
bool ResourceManager::removeSearchPath(const std::string& path)
{
    if (!PHYSFS_unmount(path.c_str()))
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
    // Walking the sorted names backwards while pushing each to the front leaves the first name in
    // front: with "a.pkg" and "b.pkg", b is mounted first, then a ahead of it, so a's files win.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!it->ends_with(packageExt))
            continue;
        // The source that provides the package holds it under its virtual
        // path: the directory's source alone would miss any directories above.
        const std::string virtualPath = (dir.ends_with('/') ? dir : dir + "/") + *it;
        // With "/packages/a.pkg" provided by the source "/opt/game", this gives
        // "/opt/game/packages/a.pkg".
        const std::string package = getRealDir(virtualPath) + virtualPath;
        if (!addSearchPath(package, true))
            g_logger.error("Unable to read package '{}': {}", package, physfsError());
    }
}

std::vector<std::string> ResourceManager::getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive)
{
    if (!std::filesystem::exists(path))
        return {};
    return discoverPath(path, filenameOnly, recursive);
}

namespace {

// Without recursive, directories are listed like files; with it they are entered and not listed
// themselves. Entries come in the order the system gives them, unsorted.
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
        files.push_back(filenameOnly ? entry.path().filename().string() : forwardSlashes(entry.path()));
    }
    // Holding only the directories on the way down, not all those seen, cuts loops yet still lists
    // a directory under each of two links that lead to it.
    visited.pop_back();
}

} // namespace

// The directory must exist, because the iterator throws otherwise; getDirectoryFiles checks this
// first.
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

std::string ResourceManager::resolvePath(std::string_view path)
{
    if (path.starts_with('/'))
        return std::string(path);

    std::string resolved;
    // The pre-drawing thread does not ask the script context, so its relative names start at the
    // root. The same relative name can therefore mean different files on different threads.
    if (isPreDrawingThread()) {
        resolved = "/" + std::string(path);
    } else {
        const std::string scriptDir = g_scriptContext ? g_scriptContext->getCurrentSourcePath(0) : std::string();
        resolved = "/" + scriptDir + "/" + std::string(path);
    }
    // With "/modules/a" as script directory, "x.png" first gives "//modules/a/x.png"; with an
    // empty one it gives "//x.png". Both need the doubled slash folded. Absolute paths returned
    // above skip this step.
    stdext::replace_all(resolved, "//", "/");
    return resolved;
}

std::string ResourceManager::getFileName(std::string_view path)
{
    const size_t separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// The type comes without its dot: for "map.png" and "png" the character at 7 - 3 - 1 = 3 must be
// '.'. Case matters.
bool ResourceManager::isFileType(std::string_view filename, std::string_view type)
{
    return filename.size() > type.size() && filename.ends_with(type) &&
           filename[filename.size() - type.size() - 1] == '.';
}

// "icon" with "png" becomes "icon.png", but "icon.jpg" becomes "icon.jpg.png": another extension
// is kept, not replaced.
std::string ResourceManager::guessFilePath(const std::string& filename, const std::string& type)
{
    return isFileType(filename, type) ? filename : filename + "." + type;
}

bool ResourceManager::fileExists(const std::string& fileName)
{
    const std::string resolved = resolvePath(fileName);
    // The store alone answers here, while readFileContents would go on to PhysFS when the store
    // lacks the name.
    if (resolved.starts_with("/downloads/"))
        return findDownload(resolved.substr(std::string_view("/downloads/").size())) != nullptr;
    // PHYSFS_exists is also true for directories, hence the second test.
    return PHYSFS_exists(resolved.c_str()) && !directoryExists(fileName);
}

bool ResourceManager::directoryExists(const std::string& directoryName)
{
    // The download area is served from the store, so it counts as a directory without PhysFS being
    // asked.
    if (directoryName == "/downloads")
        return true;
    PHYSFS_Stat stat{};
    const std::string resolved = resolvePath(directoryName);
    return PHYSFS_stat(resolved.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

bool ResourceManager::fileExistsInWorkDir(std::string_view fileName)
{
    const auto relative = safeRelativePath(fileName);
    if (relative.empty())
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(m_workDir) / relative, error);
}

// Gives the mounted source that holds the path, not the parent directory: "/data/a.png" from
// "/opt/game" yields "/opt/game". Empty when no source has it.
std::string ResourceManager::getRealDir(const std::string& path)
{
    const std::string resolved = resolvePath(path);
    const char* dir = PHYSFS_getRealDir(resolved.c_str());
    return dir ? dir : "";
}

std::string ResourceManager::getRealPath(const std::string& path)
{
    return getRealDir(path) + "/" + path;
}

int64_t ResourceManager::getFileTime(const std::string& fileName)
{
    return g_platform.getFileModificationTime(getRealPath(fileName));
}

// Merges the entries of the mounted sources. raw takes the path as it stands, without resolvePath.
// With recursive, directories are entered and not listed, so empty ones leave no trace.
std::vector<std::string> ResourceManager::listDirectoryFiles(const std::string& directoryPath, bool fullPath, bool raw,
                                                             bool recursive)
{
    const std::string dir = raw ? directoryPath : resolvePath(directoryPath);
    std::vector<std::string> files;
    char** entries = PHYSFS_enumerateFiles(dir.c_str());
    if (!entries)
        return files;

    for (char** entry = entries; *entry; ++entry) {
        const std::string name = *entry;
        // A directory other than "/" must come without a trailing slash. For "/mods", the nested
        // "/mods/a/b.lua" is cut at 5 + 1 = 6 to "a/b.lua"; for "/" just the first character goes.
        const std::string childPath = dir == "/" ? "/" + name : dir + "/" + name;
        PHYSFS_Stat stat{};
        const bool isDirectory = PHYSFS_stat(childPath.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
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
    PHYSFS_freeList(entries);
    // searchAndAddPackages depends on this order to decide which package wins.
    std::sort(files.begin(), files.end());
    return files;
}

bool ResourceManager::makeDir(const std::string& directory)
{
    return PHYSFS_mkdir(directory.c_str()) != 0;
}

namespace {
// The work directory while this thread runs a "ToWorkDir" write.
thread_local const std::string* t_workDirWrite = nullptr;
} // namespace

// Returns a copy made under the lock, so the caller's string stays valid when setWriteDir changes
// the member.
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
        struct Redirect
        {
            // Keeps a pointer to m_workDir, so that member must stay unchanged while the write
            // runs.
            explicit Redirect(const std::string& dir) { t_workDirWrite = &dir; }
            // Runs even if the write throws. It resets to null and not to an earlier value, so
            // these calls must not be nested: the inner one would end the outer redirect.
            ~Redirect() { t_workDirWrite = nullptr; }
        } redirect(m_workDir);
        result = write();
    }
    // Moves the work directory to the front of the search path, so that what was just written is
    // found before files of the same name elsewhere. This happens after a failed write too, but
    // not after one that throws.
    addSearchPath(m_workDir, true);
    return result;
}
