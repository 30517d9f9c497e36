/*
 * Checks how ExecutableCopies tells an executable's numbered copies from other files, picks the
 * newest file that can run, and removes old copies. A copy's name is the executable's stem, a
 * hyphen, digits and the same extension, and the hyphen and digits may repeat, as a copy can be
 * copied. The choosing test lays out real files with set ages and modes through CopiesFolder, then
 * compares the result of choose() with the expected newest path and older copies. The naming test
 * needs no files at all.
 */
#include "core/resources/executable_copies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;
using testsupport::TempDir;
using testsupport::writeFile;

// Names are matched exactly: case, separator and extension have to agree, and a hyphen after the
// stem must be followed by digits up to the next hyphen or the extension.
TEST(ExecutableCopiesTest, NamesCopiesAfterTheExecutableAndKnowsOnlyThoseNames)
{
    const ExecutableCopies withExtension("/opt/game/app.exe");
    const ExecutableCopies plain("/opt/game/corvanth");
    // An executable that is itself a copy: its whole stem, number included, is the base for its
    // own copies.
    const ExecutableCopies copy("/opt/game/app-1700000000.exe");
    EXPECT_EQ(withExtension.copyName(1700000000), "app-1700000000.exe");
    EXPECT_EQ(plain.copyName(1700000000), "corvanth-1700000000");
    EXPECT_EQ(copy.copyName(1700000500), "app-1700000000-1700000500.exe");

    const struct
    {
        // A reference, so the three objects above must outlive the table.
        const ExecutableCopies& executable;
        const char* name;
        bool isCopy;
    } cases[] = {
        {withExtension, "app-1700000000.exe", true},
        {withExtension, "app-1.exe", true},
        {withExtension, "app-1700000000-1700000500.exe", true},
        {withExtension, "app.exe", false}, // the executable itself
        {withExtension, "app-.exe", false},
        {withExtension, "app-old.exe", false},
        {withExtension, "App-1700000000.exe", false},
        {withExtension, "app-1700000000.EXE", false},
        {withExtension, "app-17a.exe", false},
        {withExtension, "app--1.exe", false},
        {withExtension, "app-1-.exe", false},
        {withExtension, "app-1.exe.bak", false},
        {withExtension, "app-1", false},
        {withExtension, "apps-1.exe", false},
        {withExtension, "app_1.exe", false},
        {plain, "corvanth-1700000000", true},
        {plain, "corvanth-1700000000.log", false},
        {plain, "corvanth-old", false},
        {plain, "client-old", false},
        {plain, "corvanth", false},
        {copy, "app-1700000000-5.exe", true},
        {copy, "app-5.exe", false}, // a sibling, not a copy of this one
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.executable.isCopyName(c.name), c.isCopy) << c.name;
}

// A folder of files with chosen times and modes, the executable among them.
class CopiesFolder
{
public:
    struct File
    {
        std::string name;
        int age; // seconds before a fixed moment; larger is older
        bool runnable = true;
        bool directory = false;
    };

    explicit CopiesFolder(const std::vector<File>& files)
    {
        // One moment is shared by the whole folder, so equal ages give an exact tie. The hour's
        // distance keeps the times in the past.
        const auto moment = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& file : files) {
            const fs::path path = m_dir / file.name;
            if (file.directory) {
                fs::create_directories(path);
            } else {
                writeFile(path, "#!/bin/sh\n");
                // The two modes differ in the execute bits, which is what the cases mean by
                // runnable.
                fs::permissions(path, file.runnable ? fs::perms(0755) : fs::perms(0644));
            }
            // Set last, because writing the file afterwards would replace the chosen time.
            fs::last_write_time(path, moment - std::chrono::seconds(file.age));
        }
    }

    fs::path operator/(const std::string& name) const { return m_dir / name; }

private:
    TempDir m_dir{"corvanth-copies"};
};

TEST(ExecutableCopiesTest, ChoosesTheNewestRunnableCopyAndListsTheOlderOnes)
{
    using File = CopiesFolder::File;
    const struct
    {
        const char* what;
        std::string executable;
        std::vector<File> files;
        std::string newest;
        // Expected copies no newer than the chosen file, runnable or not; the executable itself is
        // not listed, even when a copy beats it. With ages 300 for corvanth, 100 for an unrunnable
        // corvanth-3, 200 for corvanth-2 and 400 for corvanth-1, corvanth-2 wins and only
        // corvanth-1 is listed.
        std::vector<std::string> older;
    } cases[] = {
        {"a newer copy wins; other programs and names are left alone",
         "app.exe",
         {{"app.exe", 300},
          {"app-1700000000.exe", 100},
          {"app-1600000000.exe", 200},
          {"App-old.exe", 400},
          {"app-old.exe", 400},
          {"app.cfg", 50},
          {"apps.exe", 10},
          {"app-1500000000.exe", 500}},
         "app-1700000000.exe",
         {"app-1600000000.exe", "app-1500000000.exe"}},
        {"the running file is the newest",
         "corvanth",
         {{"corvanth", 10}, {"corvanth-100", 100}, {"corvanth-200", 20}, {"client-old", 500}},
         "corvanth",
         {"corvanth-100", "corvanth-200"}},
        {"a tie keeps the running file",
         "corvanth",
         {{"corvanth", 50}, {"corvanth-7", 50}},
         "corvanth",
         {"corvanth-7"}},
        {"a newer copy that cannot run is skipped and kept",
         "corvanth",
         {{"corvanth", 300}, {"corvanth-3", 100, false}, {"corvanth-2", 200}, {"corvanth-1", 400, false}},
         "corvanth-2",
         {"corvanth-1"}},
        {"a directory of a copy's name is neither chosen nor removed",
         "app.exe",
         {{"app.exe", 300}, {"app-9.exe", 10, true, true}, {"app-8.exe", 400}},
         "app.exe",
         {"app-8.exe"}},
        {"copies of copies count",
         "app.exe",
         {{"app.exe", 300}, {"app-1.exe", 200}, {"app-1-2.exe", 100}},
         "app-1-2.exe",
         {"app-1.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CopiesFolder folder(c.files);
        const auto choice = ExecutableCopies(folder / c.executable).choose();
        // Ends the test when nothing was chosen, since the lines below dereference the result.
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->newest, folder / c.newest);
        std::vector<fs::path> older;
        for (const auto& name : c.older)
            older.push_back(folder / name);
        // Directory iteration has no fixed order, so the list is compared without regard to it.
        EXPECT_THAT(choice->older, UnorderedElementsAreArray(older));
    }
}

TEST(ExecutableCopiesTest, ChoosesNothingWithoutAFolder)
{
    const TempDir dir("corvanth-copies");
    EXPECT_FALSE(ExecutableCopies(dir / "missing" / "app").choose());
    // A bare name has no folder part to search, so nothing is chosen, just as for a folder that
    // does not exist.
    EXPECT_FALSE(ExecutableCopies("app").choose());
    // A running file whose time cannot be read loses to any copy.
    writeFile(dir / "app-1", "#!/bin/sh\n");
    fs::permissions(dir / "app-1", fs::perms(0755));
    const auto choice = ExecutableCopies(dir / "app").choose();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->newest, dir / "app-1");
}

TEST(ExecutableCopiesTest, RemovesWhatItCanAndGoesOn)
{
    const TempDir dir("corvanth-copies");
    writeFile(dir / "app-1", "x");
    writeFile(dir / "app-3", "x");
    // app-2 does not exist; the removal must neither throw there nor leave app-3 behind.
    ExecutableCopies::remove({dir / "app-1", dir / "app-2", dir / "app-3"});
    EXPECT_FALSE(fs::exists(dir / "app-1"));
    EXPECT_FALSE(fs::exists(dir / "app-3"));
}

} // namespace
