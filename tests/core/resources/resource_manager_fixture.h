#pragma once

// The fixture of the tests that need the virtual file system running.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <physfs.h>
#include <unistd.h>

#include "core/resources/resource_manager.h"
#include "core/test_support.h"

namespace testsupport {

// Every source PhysFS searches, front first.
inline std::vector<std::string> mountedSources()
{
    std::vector<std::string> sources;
    char** list = PHYSFS_getSearchPath();
    for (char** entry = list; entry && *entry; ++entry)
        sources.emplace_back(*entry);
    PHYSFS_freeList(list);
    return sources;
}

inline std::string physfsWriteDir()
{
    const char* dir = PHYSFS_getWriteDir();
    return dir ? dir : "";
}

// Everything that needs PhysFS: each test starts with nothing mounted and no
// write directory, and leaves it so.
class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PHYSFS_isInit()) {
            g_resources.init(nullptr);
            m_ownsPhysfs = true;
        }
        m_mountsBefore = mountedSources();
        m_writeDirBefore = physfsWriteDir();
    }

    void TearDown() override
    {
        if (m_ownsPhysfs) {
            g_resources.terminate();
            return;
        }
        for (const auto& source : mountedSources()) {
            if (std::find(m_mountsBefore.begin(), m_mountsBefore.end(), source) == m_mountsBefore.end())
                g_resources.removeSearchPath(source);
        }
        PHYSFS_setWriteDir(m_writeDirBefore.empty() ? nullptr : m_writeDirBefore.c_str());
    }

    // A real directory under the test's temporary one, created.
    std::filesystem::path dir(const std::string& name) const
    {
        const std::filesystem::path path = m_temp / name;
        std::filesystem::create_directories(path);
        return path;
    }

    // Makes workDir the work directory the way start-up does: it is the current
    // directory while the work directory is looked for.
    void discoverWorkDirIn(const std::filesystem::path& workDir)
    {
        const std::string marker = "work-dir-marker-" + std::to_string(getpid());
        writeFileMakingParents(workDir / marker, "");
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(workDir);
        const bool found = g_resources.discoverWorkDir(marker);
        std::filesystem::current_path(previous);
        ASSERT_TRUE(found);
        ASSERT_EQ(g_resources.getWorkDir(), workDir.string() + "/");
    }

    TempDir m_temp{"corvanth-resources"};
    bool m_ownsPhysfs = false;
    std::vector<std::string> m_mountsBefore;
    std::string m_writeDirBefore;
};

} // namespace testsupport
