#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The running executable and the copies of it that updates leave in its
// folder. A copy is named after the file that wrote it: its stem, "-", the
// seconds of its writing, its extension ("corvanth-1700000000", or
// "app-1700000000.exe" beside "app.exe"); a copy written by a copy adds
// another "-<seconds>". Only names of exactly that form are copies, so other
// programs and files in the folder are never started or removed.
class ExecutableCopies
{
public:
    struct Choice
    {
        // What to run: the executable itself or its newest runnable copy.
        std::filesystem::path newest;
        // The copies no newer than that one, to go once it runs. Never the
        // executable itself; a newer copy that cannot be run stays.
        std::vector<std::filesystem::path> older;
    };

    explicit ExecutableCopies(std::filesystem::path executable);

    const std::filesystem::path& executable() const { return m_executable; }

    // The name of a copy written at these seconds since 1970.
    std::string copyName(int64_t seconds) const;
    bool isCopyName(std::string_view fileName) const;

    // Compares the last-write times of the executable and of its copies that
    // are regular files (links followed); a copy must be strictly later, and
    // runnable, to be chosen, so the executable wins a tie. Nothing when the
    // folder is missing or cannot be read.
    std::optional<Choice> choose() const;

    // Removes the files; one that cannot be removed is left.
    static void remove(const std::vector<std::filesystem::path>& files);

private:
    struct Copy
    {
        std::filesystem::path path;
        std::filesystem::file_time_type time;
        bool runnable;
    };

    // The copies in the folder, in the order the file system gives them;
    // those whose time cannot be read are left out (neither run nor removed).
    std::optional<std::vector<Copy>> findCopies(const std::filesystem::path& folder) const;

    std::filesystem::path m_executable;
    std::string m_stem;
    std::string m_extension;
};
