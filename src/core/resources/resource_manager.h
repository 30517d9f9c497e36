#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FileStream;
using FileStreamPtr = std::shared_ptr<FileStream>;

// Turns any path into a write path: backslashes become "/", leading slashes go.
std::string normalizeVirtualPath(std::string_view path);
// A relative path that cannot leave the directory it is joined to: the
// normalised, lexically folded path, or empty when it is refused (empty, "."
// or "..", absolute, a drive, or climbing out with "..").
std::filesystem::path safeRelativePath(std::string_view path);
// Whether a normalised write name stays inside the directory it is written
// to: not empty, no NUL, not ending in "/", and no ".." component.
bool isConfinedWriteName(std::string_view name);
// The real path that a path from a script names inside the directory: a
// relative path is taken from the directory, an absolute one must already lie
// in it. Both are resolved (".", "..", symbolic links of the part that
// exists) before the check. Empty when the path leaves the directory, names
// the directory itself, or holds a NUL or a backslash.
std::filesystem::path confinedRealPath(std::string_view path, const std::filesystem::path& directory);
// The received bytes of the download that a "/downloads/..." (or any other)
// path names, or null.
std::shared_ptr<const std::string> getDownloadedFile(std::string_view path);
// The received bytes of the download stored under the key, or null.
std::shared_ptr<const std::string> findDownload(std::string_view key);
// The download under the key if it may replace the program's own files.
std::shared_ptr<const std::string> findTrustedDownload(std::string_view key);
// Decodes .xz or legacy .lzma data; output is capped (kMaxLzmaOutput).
bool decompressLzmaData(std::string_view input, std::string& output);

// The program's single view of files: real directories and archive packages
// mounted at the root of one virtual tree and searched in order, a write
// directory for everything the program saves, and the store of downloaded files
// under "/downloads/".
//
// Before init (and after terminate) there is no file system: queries give
// their empty answers (no user directory, nothing exists, nothing is listed),
// changes fail with a logged reason, and reads and stream openings throw
// stdext::exception; only downloads stay readable.
//
// The sources are split by what they hold: resource_paths.cpp (the pure path
// rules), resource_directories.cpp (real directories), resource_downloads.cpp,
// resource_updates.cpp (self-update and the launcher, with the naming of
// executable copies in executable_copies.*), resource_checksums.cpp, and the
// back-ends physfs/ (search paths, reading and writing) and
// libarchive/ (archives).
class ResourceManager
{
public:
    static constexpr size_t kMaxLzmaOutput = 268'435'456;

    void init(const char* argv0);
    void terminate();

    // Directories.
    std::string getUserDir();
    const std::string& getWorkDir() const { return m_workDir; }
    std::string getWriteDir() const;
    std::vector<std::string> getSearchPaths() const { return {m_searchPaths.begin(), m_searchPaths.end()}; }
    const std::string& getExecutablePath() const { return m_executablePath; }
    void setUserDirOverride(std::string dir) { m_userDirOverride = std::move(dir); }
    const std::string& getUserDirOverride() const { return m_userDirOverride; }

    bool discoverWorkDir(std::string_view existentFile);
    bool setupUserWriteDir(const std::string& appWriteDirName);
    bool setWriteDir(const std::string& writeDir, bool create = false);
    bool addSearchPath(const std::string& path, bool pushFront = false);
    bool removeSearchPath(const std::string& path);
    void searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt);

    // Listings of real directories; nothing is mounted by listing.
    std::vector<std::string> getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive);
    std::vector<std::string> discoverPath(const std::filesystem::path& path, bool filenameOnly, bool recursive);
    // A listing of a virtual directory, merged over every mounted source, sorted.
    std::vector<std::string> listDirectoryFiles(const std::string& directoryPath = "", bool fullPath = false,
                                                bool raw = false, bool recursive = false);

    // Path rules.
    std::string resolvePath(std::string_view path);
    static std::string getFileName(std::string_view path);
    static bool isFileType(std::string_view filename, std::string_view type);
    static std::string guessFilePath(const std::string& filename, const std::string& type);

    // Existence and origin.
    bool fileExists(const std::string& fileName);
    bool directoryExists(const std::string& directoryName);
    bool fileExistsInWorkDir(std::string_view fileName);
    std::string getRealDir(const std::string& path);
    std::string getRealPath(const std::string& path);
    int64_t getFileTime(const std::string& fileName);
    bool makeDir(const std::string& directory);

    // Reading.
    std::string readFileContents(const std::string& fileName);
    void readFileStream(const std::string& fileName, std::iostream& out);
    FileStreamPtr openFile(const std::string& fileName);
    std::string readFileContentsFromWorkDir(std::string_view fileName);

    // Writing: every write lands in the write directory (or, for the
    // "ToWorkDir" forms, the work directory) and replaces its target atomically.
    FileStreamPtr createFile(const std::string& fileName);
    bool writeFileBuffer(const std::string& fileName, const uint8_t* data, uint32_t size, bool createDirectory = false);
    bool writeFileContents(const std::string& fileName, std::string_view data);
    bool writeFileContentsToWorkDir(const std::string& fileName, std::string_view data);
    bool deleteFile(const std::string& fileName);

    // Downloads and archives.
    bool writeDownloadedFile(const std::string& downloadPath, const std::string& destination, bool lzma);
    bool writeDownloadedFileToWorkDir(const std::string& downloadPath, const std::string& destination, bool lzma);
    bool extractDownloadedArchive(const std::string& downloadPath, const std::string& destinationDir,
                                  const std::string& sourcePath, bool stripSourcePath);
    bool extractDownloadedZip(const std::string& downloadPath, const std::string& destinationDir,
                              const std::string& sourcePath, bool stripSourcePath);
    bool extractDownloadedArchiveToWorkDir(const std::string& downloadPath, const std::string& destinationDir,
                                           const std::string& sourcePath, bool stripSourcePath);
    std::string createArchive(const std::map<std::string, std::string>& files);
    std::map<std::string, std::string> decompressArchive(std::string_view archive);

    // Self-update. At start, before the work directory is looked for: runs
    // the newest copy of the executable in its folder instead of this one and
    // removes the older copies; true when another copy was started and this
    // process is to end. args goes to the copy whole, its first element too.
    bool launchCorrect(const std::vector<std::string>& args);
    // Writes the named downloads into the work directory (one leading "/" is
    // not part of a name; empty names are skipped). Every file is tried;
    // false, with an error logged for each, when any was missing or unwritten.
    bool updateFiles(const std::set<std::string>& names);
    // Writes the named download into the work directory as a new copy of the
    // executable ("<stem>-<seconds><extension>"), runnable once complete.
    bool updateExecutable(std::string_view name);

    // Checksums as hexadecimal text; empty for a file that cannot be read.
    // CRC-32 of a mounted file, opened exactly as named, remembered for the
    // rest of the run.
    std::string fileChecksum(const std::string& path);
    // CRC-32 of every mounted file by its full virtual path; nothing remembered.
    std::unordered_map<std::string, std::string> filesChecksums();
    // CRC-32 of the running executable, read once per run.
    std::string selfChecksum();
    // SHA-256 of a file read as readFileContents reads it.
    std::string fileSha256(const std::string& name);
    // SHA-256 of a file of the real work directory.
    std::string fileSha256InWorkDir(const std::string& name);

private:
    // Reads a file of the virtual tree opened exactly as named (no script
    // directory, no downloads), or throws stdext::exception naming it.
    std::string readMountedFile(const std::string& path);
    // Runs a write with the work directory as the write directory, then puts
    // the old write directory back and searches the work directory first.
    bool writeInWorkDir(const std::function<bool()>& write);
    // Where this thread's writes land: the write directory, or the work
    // directory while the thread runs a "ToWorkDir" write. Other threads keep
    // writing into the write directory meanwhile.
    std::string writeTargetDir() const;

    std::string m_workDir;
    std::string m_writeDir;
    // Pool workers write (screenshots, settings) while the logic thread may
    // change the write directory.
    mutable std::mutex m_writeDirMutex;
    std::string m_userDirOverride;
    std::string m_executablePath;
    std::deque<std::string> m_searchPaths;
    // The checksums kept for the run; used from the logic thread only.
    std::string m_selfChecksum;
    std::unordered_map<std::string, std::string> m_fileChecksums;
};

extern ResourceManager g_resources;
