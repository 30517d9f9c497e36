#pragma once

// Helpers the core tests share: temporary directories (and a temporary
// current directory), whole files, the log since a point, a temporary PhysFS
// write directory, and PhysFS shut down.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <physfs.h>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"

namespace testsupport {

// The text of the stdext::exception the action throws; a test failure when
// it throws none.
inline std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// A fresh directory named "<prefix>-XXXXXX" in the system's temporary
// directory, removed with everything in it afterwards.
class TempDir
{
public:
    explicit TempDir(std::string_view prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed for " + pattern);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The current directory is a fresh temporary one (a TempDir) while it lives,
// and the one before it again afterwards.
class TempCurrentDir
{
public:
    explicit TempCurrentDir(std::string_view prefix = "corvanth-current") :
        m_dir(prefix), m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(m_dir.path());
    }
    ~TempCurrentDir() { std::filesystem::current_path(m_previous); }
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;

    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_dir / name; }

private:
    TempDir m_dir;
    std::filesystem::path m_previous;
};

// The whole file, byte for byte; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The standard output of a command line of the test's own; nothing when it
// cannot start or exits with a failure.
inline std::optional<std::string> commandOutput(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// What the program (a full path, then its arguments; no shell) writes on its
// standard output; nothing when it cannot run or fails. Its diagnostics go to
// /dev/null.
inline std::optional<std::string> runProgram(std::vector<std::string> args)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    char buffer[65536];
    ssize_t got = 0;
    while (spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// The permission bits of a file (links followed).
inline mode_t permissionsOf(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Replaces the whole file with the text, byte for byte.
inline void writeFile(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The same, first making the folders the file is to be in.
inline void writeFileMakingParents(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, text);
}

// What is logged from its making on. It logs a marker of its own at info
// level and takes the history after it, so the level must let info through.
class LogWatch
{
public:
    LogWatch() : m_marker("test log checkpoint " + std::to_string(++s_count)) { g_logger.info(m_marker); }

    std::vector<LogMessage> entries() const
    {
        std::vector<LogMessage> after;
        bool seen = false;
        for (const auto& entry : g_logger.getHistory()) {
            if (seen)
                after.push_back(entry);
            seen = seen || entry.message == m_marker;
        }
        return after;
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& entry : entries())
            texts.push_back(entry.message);
        return texts;
    }

    // The messages at error level or above.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> texts;
        for (const auto& entry : entries()) {
            if (entry.level >= Fw::LogError)
                texts.push_back(entry.message);
        }
        return texts;
    }

    // How many of the messages hold the text.
    int count(std::string_view text) const
    {
        int found = 0;
        for (const auto& message : messages())
            found += message.find(text) != std::string::npos ? 1 : 0;
        return found;
    }

private:
    static inline int s_count = 0;
    std::string m_marker;
};

// A temporary directory that is PhysFS's write directory and mounted at the
// root for the test's duration. PhysFS is shared with other suites, so only
// what was changed here is undone.
class PhysFsDirTest : public ::testing::Test
{
protected:
    explicit PhysFsDirTest(std::string_view prefix) : m_temp(prefix), m_dir(m_temp.path()) {}

    void SetUp() override
    {
        if (!PHYSFS_isInit()) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
            m_initialised = true;
        }
        if (const char* old = PHYSFS_getWriteDir())
            m_oldWriteDir = old;
        ASSERT_NE(PHYSFS_setWriteDir(m_dir.c_str()), 0);
        ASSERT_NE(PHYSFS_mount(m_dir.c_str(), nullptr, 0), 0);
    }

    void TearDown() override
    {
        // Both fail while a handle in the directory is still open, so they
        // also catch a stream that forgot to close its handle.
        EXPECT_NE(PHYSFS_unmount(m_dir.c_str()), 0) << "a read handle was left open";
        EXPECT_NE(PHYSFS_setWriteDir(m_oldWriteDir.empty() ? nullptr : m_oldWriteDir.c_str()), 0)
            << "a write handle was left open";
        if (m_initialised)
            PHYSFS_deinit();
    }

    TempDir m_temp;
    const std::filesystem::path m_dir;

private:
    std::string m_oldWriteDir;
    bool m_initialised = false;
};

// The file system as before start-up for the helper's life: PhysFS is shut
// down if an earlier test in this process left it running, and comes back
// afterwards with the sources and the write directory it had.
class PhysFsDown
{
public:
    PhysFsDown()
    {
        if (!PHYSFS_isInit())
            return;
        m_wasUp = true;
        m_searchPaths = g_resources.getSearchPaths();
        m_writeDir = g_resources.getWriteDir();
        g_resources.terminate();
    }
    ~PhysFsDown()
    {
        if (!m_wasUp)
            return;
        g_resources.init(nullptr);
        for (const auto& path : m_searchPaths) {
            if (path != m_writeDir)
                g_resources.addSearchPath(path);
        }
        if (!m_writeDir.empty())
            g_resources.setWriteDir(m_writeDir);
    }
    PhysFsDown(const PhysFsDown&) = delete;
    PhysFsDown& operator=(const PhysFsDown&) = delete;

private:
    bool m_wasUp = false;
    std::vector<std::string> m_searchPaths;
    std::string m_writeDir;
};

// The lines of a text, without their line ends.
inline std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

} // namespace testsupport
