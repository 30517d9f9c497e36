/*
 * Recognizes timestamped copies of the executable, picks the newest one that can run and names
 * those that may go. choose() lists the folder through findCopies(), which filters by isCopyName()
 * and notes each copy's time and whether it can run. The outcome is only a proposal: nothing is
 * deleted until the caller passes the older ones to remove().
 */
#include "core/resources/executable_copies.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One or more groups of "-" and at least one digit.
bool isCopySuffix(std::string_view suffix)
{
    // An empty suffix would be the executable's own name, which must not count as a copy.
    if (suffix.empty())
        return false;
    while (!suffix.empty()) {
        if (suffix.front() != '-')
            return false;
        suffix.remove_prefix(1);
        const auto digits = size_t(std::find_if_not(suffix.begin(), suffix.end(), isDigit) - suffix.begin());
        if (digits == 0)
            return false;
        suffix.remove_prefix(digits);
    }
    return true;
}

// Whether this process may execute the file, judged by its effective ids as
// the system will when it is started.
bool isRunnable(const fs::path& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

} // namespace

ExecutableCopies::ExecutableCopies(fs::path executable) :
    m_executable(std::move(executable)), m_stem(m_executable.stem().string()),
    m_extension(m_executable.extension().string())
{
}

std::string ExecutableCopies::copyName(int64_t seconds) const
{
    return m_stem + "-" + std::to_string(seconds) + m_extension;
}

bool ExecutableCopies::isCopyName(std::string_view fileName) const
{
    // The size test keeps stem and extension from overlapping and the length below from wrapping.
    // With "app" and ".exe", "app-17.exe" leaves "-17" to check.
    if (fileName.size() <= m_stem.size() + m_extension.size() || !fileName.starts_with(m_stem) ||
        !fileName.ends_with(m_extension))
        return false;
    return isCopySuffix(fileName.substr(m_stem.size(), fileName.size() - m_stem.size() - m_extension.size()));
}

std::optional<std::vector<ExecutableCopies::Copy>> ExecutableCopies::findCopies(const fs::path& folder) const
{
    std::vector<Copy> copies;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (!isCopyName(path.filename().string()))
            continue;
        // Kept apart from the loop's error: a file that vanishes meanwhile is skipped, while a
        // failed listing discards the whole result.
        std::error_code fileError;
        if (!fs::is_regular_file(path, fileError))
            continue;
        const auto time = fs::last_write_time(path, fileError);
        if (!fileError)
            copies.push_back({path, time, isRunnable(path)});
    }
    if (error)
        return std::nullopt;
    return copies;
}

std::optional<ExecutableCopies::Choice> ExecutableCopies::choose() const
{
    const fs::path folder = m_executable.parent_path();
    std::error_code error;
    // A bare file name has no parent path, hence no folder to search.
    if (folder.empty() || !fs::is_directory(folder, error))
        return std::nullopt;
    const auto copies = findCopies(folder);
    if (!copies)
        return std::nullopt;

    Choice choice{m_executable, {}};
    auto newestTime = fs::last_write_time(m_executable, error);
    // Any copy whose time can be read is later than a running file whose time cannot.
    if (error)
        newestTime = fs::file_time_type::min();
    for (const Copy& copy : *copies) {
        if (copy.runnable && copy.time > newestTime) {
            choice.newest = copy.path;
            newestTime = copy.time;
        }
    }
    // Needs the final newestTime, hence a second pass. With the executable at time 100 and copies
    // at 50, 200 and an unrunnable 300, the copy at 200 is chosen, 50 is listed as older and 300
    // stays.
    for (const Copy& copy : *copies) {
        if (copy.path != choice.newest && copy.time <= newestTime)
            choice.older.push_back(copy.path);
    }
    return choice;
}

void ExecutableCopies::remove(const std::vector<fs::path>& files)
{
    for (const auto& file : files) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}
