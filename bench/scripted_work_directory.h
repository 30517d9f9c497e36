#pragma once

// A copy of the bundled work directory with a benchmark's script added at
// the end of its first script, so that the client runs with the bundled
// settings and reports what the benchmark reads; removed when dropped.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace benchsupport {

class ScriptedWorkDirectory
{
public:
    // name tells the copies of different benchmarks apart in the temporary
    // folder; the script is appended to init.lua as it is.
    ScriptedWorkDirectory(const std::string& name, const std::string& script) :
        m_path(std::filesystem::temp_directory_path() / ("corvanth-" + name + "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::copy(CORVANTH_DATA_DIR, m_path, std::filesystem::copy_options::recursive);
        std::ofstream(m_path / "init.lua", std::ios::app) << "\n" << script;
    }
    ~ScriptedWorkDirectory() { std::filesystem::remove_all(m_path); }
    ScriptedWorkDirectory(const ScriptedWorkDirectory&) = delete;
    ScriptedWorkDirectory& operator=(const ScriptedWorkDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace benchsupport
