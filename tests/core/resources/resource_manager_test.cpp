/*
 * Checks g_resources and the free path functions on real directories: path rules, search order,
 * listings, the work directory, reading, writing, and calls made before PhysFS is up. Most tests
 * build a tree in a temporary directory, mount it, and compare three views that have to agree: the
 * manager's own record, what PhysFS reports and what lies on disk. LogWatch, ScriptIn and
 * PreDrawing observe or change process-wide state for one scope, so where they are created and
 * destroyed matters. The search for the work directory runs in a child process, as it depends on
 * the executable's location.
 */
#include "core/resources/resource_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <physfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/app/seams/pre_drawing.h"
#include "core/app/seams/script_context.h"
#include "core/base/posix_file.h"
#include "core/resources/file_stream.h"
#include "core/resources/memory_download_store.h"
#include "core/resources/resource_manager_fixture.h"
#include "core/stdext/exception.h"
#include "core/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using testsupport::mountedSources;
using testsupport::physfsWriteDir;
using testsupport::readFile;
using testsupport::ResourceManagerTest;
using testsupport::TempDir;
using testsupport::writeFileMakingParents;

// An empty line counts as a line: "missing" followed by two newlines gives two entries, the second
// one empty. The work directory test depends on that.
std::vector<std::string> readLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Names in a real directory that a replacing write left behind.
std::vector<std::string> leftoverTemporaries(const fs::path& dir)
{
    std::vector<std::string> names;
    // Goes into subfolders as well, because a write may have its target in a nested folder.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            names.push_back(entry.path().string());
    }
    return names;
}

// The messages logged while it lives. The history drops its oldest entries
// once full, so the old tail is looked for at the front of the new history.
class LogWatch
{
public:
    // Takes a copy of the history at this moment, so the watch has to be created after any set-up
    // whose messages should not count.
    LogWatch() : m_before(g_logger.getHistory()) {}

    std::vector<std::string> messages() const
    {
        const auto after = g_logger.getHistory();
        // Level, time and text are compared together, since the same text may well be logged more
        // than once.
        const auto same = [](const LogMessage& a, const LogMessage& b) {
            return a.level == b.level && a.time == b.time && a.message == b.message;
        };
        size_t kept = 0;
        // Tries ever shorter tails of the old history until one matches the front of the new. With
        // A, B, C before and B, C, D after, dropping none fails on A against B; dropping one
        // leaves B, C, which match, so kept is 2 and D is the new message. Dropping everything
        // matches trivially, and then the whole history counts as new.
        for (size_t dropped = 0; dropped <= m_before.size(); ++dropped) {
            kept = m_before.size() - dropped;
            // The length is checked first because std::equal takes no end for the second range and
            // would read past it.
            if (kept <= after.size() &&
                std::equal(m_before.begin() + long(dropped), m_before.end(), after.begin(), same))
                break;
        }
        std::vector<std::string> texts;
        for (auto it = after.begin() + long(std::min(kept, after.size())); it != after.end(); ++it)
            texts.push_back(it->message);
        return texts;
    }

private:
    std::deque<LogMessage> m_before;
};

// Stands in for the script engine: every script runs from one directory.
class ScriptIn : public ScriptContext
{
public:
    // The previous context is saved in the initialiser list, before the body overwrites the
    // global. Nested objects therefore have to be destroyed in reverse order, as scopes do.
    explicit ScriptIn(std::string dir) : m_dir(std::move(dir)), m_previous(g_scriptContext) { g_scriptContext = this; }
    ~ScriptIn() override { g_scriptContext = m_previous; }

    int getNativeCallDepth() const override { return 0; }
    std::string traceback(std::string_view, int) override { return {}; }
    // The one answer these tests use: the same directory at any stack level. The other overrides
    // are there to complete the interface.
    std::string getCurrentSourcePath(int) override { return m_dir; }
    void releaseFieldsTable(int, uint64_t) override {}
    bool collectGarbageStep() override { return false; }

private:
    std::string m_dir;
    ScriptContext* m_previous;
};

// Marks the calling thread as building a draw pool while it lives.
class PreDrawing
{
public:
    PreDrawing() { setPreDrawingThread(true); }
    // Clears the mark and does not restore an earlier one, so two of these must not be nested on a
    // thread.
    ~PreDrawing() { setPreDrawingThread(false); }
};

// The pure path rules.

TEST(VirtualPathTest, NormalizeGivesWritePaths)
{
    // Backslashes become slashes and leading slashes go, however many there are, which leaves a
    // name relative to the write directory. Two leading backslashes before a\b give a/b, and a
    // lone slash gives an empty name.
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"\\\\a\\b", "a/b"}, {"///a", "a"}, {"/cfg\\a.txt", "cfg/a.txt"}, {"a/b", "a/b"}, {"/", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeVirtualPath(c.in), c.out) << c.in;
}

TEST(VirtualPathTest, SafeRelativePathRefusesEscapesAndFoldsTheRest)
{
    // An empty result is how a refusal is reported. That covers names that climb out, drive
    // letters, and names with nothing left after folding: a/.. stays inside but folds to no name
    // at all.
    for (const std::string refused : {"", ".", "..", "../x", "a/../../x", "C:/x", "/..", "a/..", "..\\x", "/", "c:"})
        EXPECT_TRUE(safeRelativePath(refused).empty()) << "'" << refused << "'";
    // The length of 3 keeps the NUL and the b in the string; without it the constructor would stop
    // after the a.
    EXPECT_TRUE(safeRelativePath(std::string("a\0b", 3)).empty());

    // Dots are folded as long as the path does not climb above its start, so a/../b gives b. File
    // writes and archive entries are stricter: the tests of those expect names such as
    // cfg/../a.txt to be refused.
    const struct
    {
        std::string in, out;
    } accepted[] = {
        {"a/./b/../c", "a/c"}, {"/x", "x"}, {"\\a\\b.txt", "a/b.txt"}, {"./x", "x"}, {"a/../b", "b"},
    };
    for (const auto& c : accepted)
        EXPECT_EQ(safeRelativePath(c.in).generic_string(), c.out) << c.in;
}

TEST(VirtualPathTest, FileNamesAndTypes)
{
    // The name is what follows the last separator of either kind, so a path that ends in one has
    // an empty name.
    const struct
    {
        std::string path, name;
    } names[] = {{"a/b/", ""}, {"a/b.lua", "b.lua"}, {"a\\b.lua", "b.lua"}, {"b.lua", "b.lua"}, {"", ""}};
    for (const auto& c : names)
        EXPECT_EQ(ResourceManager::getFileName(c.path), c.name) << c.path;

    // The type has to follow a dot and match in case. "apng" and "png" end in the right letters
    // but lack the dot, and a.PNG is not a png, so guessing adds the extension and gives
    // a.PNG.png.
    const struct
    {
        std::string file, type;
        bool is;
        std::string guessed;
    } types[] = {
        {"a.PNG", "png", false, "a.PNG.png"}, {"a.png", "png", true, "a.png"},  {"a.jpg", "png", false, "a.jpg.png"},
        {"apng", "png", false, "apng.png"},   {"png", "png", false, "png.png"}, {"a", "png", false, "a.png"},
    };
    for (const auto& c : types) {
        EXPECT_EQ(ResourceManager::isFileType(c.file, c.type), c.is) << c.file;
        EXPECT_EQ(ResourceManager::guessFilePath(c.file, c.type), c.guessed) << c.file;
    }
}

TEST(VirtualPathTest, ResolvePathUsesTheScriptDirectoryOrTheRootWhileDrawing)
{
    // With a script engine a relative name is put after the script's directory, and an absolute
    // one stays as given, double slash included. While drawing, or with no engine, the script's
    // directory is not used: the name goes under the root and doubled slashes fold, so a//b gives
    // /a/b.
    const struct
    {
        const char* scriptDir; // null: no script engine
        bool preDrawing;
        std::string name, resolved;
    } cases[] = {
        {"/modules/client", false, "x.png", "/modules/client/x.png"},
        {"/modules/client", false, "sub/y.cvml", "/modules/client/sub/y.cvml"},
        {"/modules/client", false, "/data/x", "/data/x"},
        {"/modules/client", false, "/a//b", "/a//b"},
        {"/modules/client", true, "a//b", "/a/b"},
        {"/modules/client", true, "/data/x", "/data/x"},
        {"", false, "x", "/x"},
        {nullptr, false, "a//b", "/a/b"},
    };
    for (const auto& c : cases) {
        // Both objects live for one round. The drawing mark is declared later, so it goes first,
        // and the next case starts with no context and no mark.
        std::optional<ScriptIn> script;
        if (c.scriptDir)
            script.emplace(c.scriptDir);
        std::optional<PreDrawing> drawing;
        if (c.preDrawing)
            drawing.emplace();
        EXPECT_EQ(g_resources.resolvePath(c.name), c.resolved)
            << c.name << " from '" << (c.scriptDir ? c.scriptDir : "(none)") << "' drawing " << c.preDrawing;
    }
    // Shows that the helpers put everything back. It also needs the test to start with no script
    // engine registered.
    EXPECT_EQ(g_scriptContext, nullptr);
    EXPECT_FALSE(isPreDrawingThread());
}

// Directories and the search path.

TEST_F(ResourceManagerTest, AddAndRemoveSearchPathsKeepTheRecordInSearchOrder)
{
    // Every directory holds a same.txt with a different text, so reading that one name tells which
    // source is searched first.
    const fs::path first = dir("first"), second = dir("second"), front = dir("front");
    writeFileMakingParents(first / "same.txt", "first");
    writeFileMakingParents(second / "same.txt", "second");
    writeFileMakingParents(front / "same.txt", "front");
    writeFileMakingParents(first / "nested" / "pack" / "same.txt", "nested");

    ASSERT_TRUE(g_resources.addSearchPath(first.string()));
    ASSERT_TRUE(g_resources.addSearchPath(second.string(), false));
    ASSERT_TRUE(g_resources.addSearchPath(front.string(), true));
    EXPECT_THAT(g_resources.getSearchPaths(), ElementsAre(front.string(), first.string(), second.string()));
    // The manager's own record and the list PhysFS keeps must match in order as well as content;
    // this is checked again after the removals and the move.
    EXPECT_EQ(mountedSources(), g_resources.getSearchPaths());
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "front");

    // A name that does not mount by itself is tried after each recorded path.
    ASSERT_TRUE(g_resources.addSearchPath("/nested/pack", true));
    // The source is recorded under the joined path, not under the name passed in, and the joined
    // path is what removes it again.
    const std::string nested = first.string() + "/nested/pack";
    EXPECT_EQ(g_resources.getSearchPaths().front(), nested);
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "nested");

    // A source that cannot be mounted must not be recorded, so the count stays at four: nested,
    // front, first and second.
    EXPECT_FALSE(g_resources.addSearchPath((m_temp / "missing").string(), true));
    EXPECT_EQ(g_resources.getSearchPaths().size(), 4u);

    EXPECT_TRUE(g_resources.removeSearchPath(nested));
    EXPECT_TRUE(g_resources.removeSearchPath(front.string()));
    // A second removal fails because the source is no longer recorded.
    EXPECT_FALSE(g_resources.removeSearchPath(front.string()));
    EXPECT_THAT(g_resources.getSearchPaths(), ElementsAre(first.string(), second.string()));
    EXPECT_EQ(mountedSources(), g_resources.getSearchPaths());
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "first");

    // Adding a mounted source again moves it where asked; it stays recorded once.
    ASSERT_TRUE(g_resources.addSearchPath(second.string(), true));
    EXPECT_THAT(g_resources.getSearchPaths(), ElementsAre(second.string(), first.string()));
    EXPECT_EQ(mountedSources(), g_resources.getSearchPaths());
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "second");
}

TEST_F(ResourceManagerTest, SetWriteDirSearchesItLastAndRefusalChangesNothing)
{
    const fs::path data = dir("data"), oldWrite = dir("old"), newWrite = dir("new");
    ASSERT_TRUE(g_resources.addSearchPath(data.string()));
    ASSERT_TRUE(g_resources.setWriteDir(oldWrite.string()));
    // Added after the first write directory, so the order becomes data, old, later. Replacing old
    // by new has to give data, later, new, which differs from simply putting new in the old one's
    // place.
    ASSERT_TRUE(g_resources.addSearchPath(dir("later").string()));
    ASSERT_TRUE(g_resources.setWriteDir(newWrite.string()));

    // The old write directory leaves the search path; the new one goes last.
    const std::vector<std::string> expected = {data.string(), (m_temp / "later").string(), newWrite.string()};
    EXPECT_EQ(g_resources.getSearchPaths(), expected);
    EXPECT_EQ(mountedSources(), expected);
    EXPECT_EQ(g_resources.getWriteDir(), newWrite.string());

    writeFileMakingParents(m_temp / "plain-file", "x");
    // One path is a file and the other does not exist. Both must be refused with a single message
    // and leave the old write directory and the search path as they were, in the record and in
    // PhysFS alike.
    for (const fs::path& refused : {m_temp / "plain-file", m_temp / "missing"}) {
        LogWatch log;
        EXPECT_FALSE(g_resources.setWriteDir(refused.string()));
        EXPECT_THAT(log.messages(),
                    ElementsAre(HasSubstr("Unable to set write directory '" + refused.string() + "': ")));
        EXPECT_EQ(g_resources.getWriteDir(), newWrite.string());
        EXPECT_EQ(physfsWriteDir(), newWrite.string());
        EXPECT_EQ(g_resources.getSearchPaths(), expected);
        EXPECT_EQ(mountedSources(), expected);
    }
    // The old write directory must still work after the refusals, not just be reported.
    EXPECT_TRUE(g_resources.writeFileContents("still.txt", "ok"));
    EXPECT_EQ(readFile(newWrite / "still.txt"), "ok");
}

TEST_F(ResourceManagerTest, UserDirOverrideIsCreatedAndBecomesTheWriteDir)
{
    const fs::path user = m_temp / "profile" / "nested";
    // The override is state of the global manager and would outlast this test. It is cleared
    // before the first ASSERT, so a failure cannot leave it set for the tests that follow.
    g_resources.setUserDirOverride(user.string());
    const bool ok = g_resources.setupUserWriteDir("ignored");
    g_resources.setUserDirOverride({});

    ASSERT_TRUE(ok);
    EXPECT_TRUE(fs::is_directory(user));
    // With an override in place the directory is taken as it is, and the name passed to
    // setupUserWriteDir is not appended.
    EXPECT_FALSE(fs::exists(user / "ignored"));
    EXPECT_EQ(g_resources.getWriteDir(), user.string());
    EXPECT_THAT(g_resources.getSearchPaths(), ElementsAre(user.string()));
}

TEST_F(ResourceManagerTest, PackagesAreSearchedFirstInNameOrder)
{
    const fs::path earlier = dir("earlier"), packages = dir("mods/packages"), staging = dir("staging");
    writeFileMakingParents(earlier / "same.txt", "earlier");
    ASSERT_TRUE(g_resources.addSearchPath(earlier.string()));
    // Mounting mods is what makes the folder visible as /packages, the virtual name that the
    // search is given below.
    ASSERT_TRUE(g_resources.addSearchPath((m_temp / "mods").string()));

    for (const std::string name : {"a", "b"}) {
        writeFileMakingParents(staging / name / "same.txt", "from " + name);
        writeFileMakingParents(staging / name / (name + "-only.txt"), name);
        // Zipping from inside the folder puts same.txt at the archive's root, where it competes
        // with the same.txt of the other sources.
        const std::string command =
            "cd '" + (staging / name).string() + "' && zip -q -r '" + (packages / (name + ".zip")).string() + "' .";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Has the right extension but unreadable contents: it costs one message and must not stop the
    // other packages. notes.txt has another extension and is passed over without a message.
    writeFileMakingParents(packages / "broken.zip", "not a package");
    writeFileMakingParents(packages / "notes.txt", "not mounted either");

    LogWatch log;
    g_resources.searchAndAddPackages("/packages", ".zip");

    const std::string packageDir = (m_temp / "mods").string() + "/packages/";
    EXPECT_THAT(log.messages(), ElementsAre(HasSubstr("Unable to read package '" + packageDir + "broken.zip': ")));
    // Both packages go ahead of what was mounted before, with a.zip still ahead of b.zip. Putting
    // them to the front one after another in name order would turn the two round.
    EXPECT_THAT(g_resources.getSearchPaths(),
                ElementsAre(packageDir + "a.zip", packageDir + "b.zip", earlier.string(), (m_temp / "mods").string()));
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "from a");
    EXPECT_EQ(g_resources.readFileContents("/b-only.txt"), "b");
    // The file stays reachable as /packages/notes.txt through mods; what must not happen is that
    // it appears at the root.
    EXPECT_FALSE(g_resources.fileExists("/notes.txt"));
}

// What exists, where it comes from, and listings.

TEST_F(ResourceManagerTest, ExistenceTellsFilesFromDirectories)
{
    const fs::path data = dir("data");
    writeFileMakingParents(data / "a.txt", "a");
    writeFileMakingParents(data / "sub" / "b.txt", "b");
    ASSERT_TRUE(g_resources.addSearchPath(data.string()));

    // /downloads counts as a directory although the data folder has none of that name.
    const struct
    {
        std::string name;
        bool file, directory;
    } cases[] = {
        {"/a.txt", true, false},    {"/sub/b.txt", true, false}, {"/sub", false, true},          {"/", false, true},
        {"/missing", false, false}, {"/downloads", false, true}, {"/sub/missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_resources.fileExists(c.name), c.file) << c.name;
        EXPECT_EQ(g_resources.directoryExists(c.name), c.directory) << c.name;
    }

    EXPECT_EQ(g_resources.getRealDir("/sub/b.txt"), data.string());
    EXPECT_EQ(g_resources.getRealDir("/missing"), "");
    // The real path is the source directory, a slash and the name as given, and the name's own
    // leading slash makes the double one.
    EXPECT_EQ(g_resources.getRealPath("/sub/b.txt"), data.string() + "//sub/b.txt");
    // Checked first so that the comparison below cannot pass by both sides giving 0.
    EXPECT_NE(g_resources.getFileTime("/a.txt"), 0);
    EXPECT_EQ(g_resources.getFileTime("/a.txt"), g_platform.getFileModificationTime((data / "a.txt").string()));
}

TEST_F(ResourceManagerTest, DownloadStoreAnswersOnlyTheDownloadsPrefix)
{
    const fs::path data = dir("data");
    writeFileMakingParents(data / "downloads" / "disk.txt", "from disk");
    writeFileMakingParents(data / "mods" / "downloads" / "a.png", "mod file");
    ASSERT_TRUE(g_resources.addSearchPath(data.string()));
    MemoryDownloadStore downloads;
    downloads.store("a.png", std::string("PNG\0data", 8));
    // Catches a lookup that finds "downloads" anywhere in a path. Cutting the nine characters of
    // that word off the front of /mods/downloads/a.png leaves nloads/a.png, and the read below
    // would then give "wrong key" in place of the mod's file.
    downloads.store("nloads/a.png", "wrong key");
    // The count of 8 is 3 for PNG, 1 for the NUL and 4 for data. Without it the string would end
    // at the NUL and the comparison would miss a cut result.
    const std::string binary("PNG\0data", 8);

    EXPECT_TRUE(g_resources.fileExists("/downloads/a.png"));
    EXPECT_EQ(g_resources.readFileContents("/downloads/a.png"), binary);
    // Relative names reach the store after resolving.
    EXPECT_EQ(g_resources.readFileContents("downloads/a.png"), binary);
    // A file the store lacks is read from the mounted sources.
    EXPECT_EQ(g_resources.readFileContents("/downloads/disk.txt"), "from disk");
    // "downloads" deeper in a path is an ordinary directory.
    EXPECT_TRUE(g_resources.fileExists("/mods/downloads/a.png"));
    EXPECT_EQ(g_resources.readFileContents("/mods/downloads/a.png"), "mod file");
    // Neither the store nor the mounted folder has this name, so both places have been asked by
    // the time the answer is no.
    EXPECT_FALSE(g_resources.fileExists("/downloads/missing.png"));
}

TEST_F(ResourceManagerTest, ListingsMergeSourcesAndSort)
{
    const fs::path one = dir("one"), two = dir("two");
    writeFileMakingParents(one / "b.txt", "");
    writeFileMakingParents(one / "sub" / "x.txt", "");
    writeFileMakingParents(two / "a.txt", "");
    // Sorts before "sub/..." but is enumerated after "sub".
    writeFileMakingParents(two / "sub.txt", "");
    writeFileMakingParents(two / "sub" / "deep" / "y.txt", "");
    ASSERT_TRUE(g_resources.addSearchPath(one.string()));
    ASSERT_TRUE(g_resources.addSearchPath(two.string()));
    // Sets the directory that relative names start from: "deep" is looked up as /sub/deep, while a
    // raw listing of "sub" ignores it and gives sub/deep and not /sub/sub.
    ScriptIn script("/sub");

    // A plain listing names folders too, and names sub once although both sources have it. A
    // recursive one gives files only. Sorting has to work on the finished paths: '.' comes before
    // '/', so sub.txt goes ahead of sub/deep/y.txt. A missing folder or the name of a file gives
    // an empty list.
    const struct
    {
        std::string dir;
        bool fullPath, raw, recursive;
        std::vector<std::string> files;
    } cases[] = {
        {"/", false, false, false, {"a.txt", "b.txt", "sub", "sub.txt"}},
        {"/", true, false, false, {"/a.txt", "/b.txt", "/sub", "/sub.txt"}},
        {"/", false, false, true, {"a.txt", "b.txt", "sub.txt", "sub/deep/y.txt", "sub/x.txt"}},
        {"/", true, false, true, {"/a.txt", "/b.txt", "/sub.txt", "/sub/deep/y.txt", "/sub/x.txt"}},
        {"/sub", true, false, true, {"/sub/deep/y.txt", "/sub/x.txt"}},
        {"/sub", false, false, true, {"deep/y.txt", "x.txt"}},
        {"deep", true, false, false, {"/sub/deep/y.txt"}},
        {"sub", true, true, false, {"sub/deep", "sub/x.txt"}},
        {"/missing", true, false, true, {}},
        {"/b.txt", false, false, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_resources.listDirectoryFiles(c.dir, c.fullPath, c.raw, c.recursive), c.files)
            << c.dir << " full " << c.fullPath << " raw " << c.raw << " recursive " << c.recursive;
}

TEST_F(ResourceManagerTest, RealDirectoryListingMountsNothing)
{
    const fs::path root = dir("root"), elsewhere = dir("elsewhere");
    writeFileMakingParents(root / "a.txt", "");
    writeFileMakingParents(root / "sub" / "b.txt", "");
    writeFileMakingParents(elsewhere / "c.txt", "");
    // Points from root/sub back to root, so following links without a check would go round for
    // ever.
    fs::create_directory_symlink(root, root / "sub" / "up");
    fs::create_directory_symlink(elsewhere, root / "linked");
    const fs::path data = dir("data");
    // An empty source is mounted so that the later comparison of search paths has an entry to
    // compare.
    ASSERT_TRUE(g_resources.addSearchPath(data.string()));
    const auto searchPaths = g_resources.getSearchPaths();

    // The order in which a real directory is read is not fixed, so the results are sorted before
    // comparing.
    const auto sorted = [](std::vector<std::string> files) {
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::string r = root.string();
    EXPECT_EQ(sorted(g_resources.getDirectoryFiles(r, true, false)),
              (std::vector<std::string>{"a.txt", "linked", "sub"}));
    EXPECT_EQ(sorted(g_resources.getDirectoryFiles(r, false, false)),
              (std::vector<std::string>{r + "/a.txt", r + "/linked", r + "/sub"}));
    // Links are followed, but the one back up the tree does not loop.
    EXPECT_EQ(sorted(g_resources.getDirectoryFiles(r, false, true)),
              (std::vector<std::string>{r + "/a.txt", r + "/linked/c.txt", r + "/sub/b.txt"}));
    // With names only, a recursive listing drops the folders as well: sub/b.txt comes back as
    // b.txt.
    EXPECT_EQ(sorted(g_resources.getDirectoryFiles(r, true, true)),
              (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // A missing directory gives an empty list, while a path that exists but is a file throws.
    // Callers have to be ready for both.
    EXPECT_THAT(g_resources.getDirectoryFiles((m_temp / "missing").string(), true, true), IsEmpty());
    EXPECT_THROW(g_resources.getDirectoryFiles((root / "a.txt").string(), true, false), fs::filesystem_error);

    EXPECT_EQ(g_resources.getSearchPaths(), searchPaths);
    EXPECT_EQ(mountedSources(), searchPaths);
    EXPECT_FALSE(g_resources.fileExists("/a.txt"));
    EXPECT_FALSE(g_resources.fileExists("/b.txt"));
}

// The work directory.

struct WorkDirLayout
{
    std::string name;
    std::vector<std::string> holders; // candidates that hold the marker
    std::string expected;             // the candidate taken, empty for none
};

TEST_F(ResourceManagerTest, WorkDirIsTheFirstCandidateHoldingTheFile)
{
    // The search depends on the current directory and on where the executable
    // lies, so a stand-in program runs from a layout made for each case.
    const std::string app = "probe-app";
    // Each layout drops the winner of the one before, so together they fix the order: current
    // directory, the executable's directory, its game_data, its parent, then the share folder. The
    // last one shows that finding nothing is reported as such.
    const WorkDirLayout layouts[] = {
        {"current and base", {"cwd", "base"}, "cwd"},
        {"base and game_data", {"base", "game_data"}, "base"},
        {"game_data and parent", {"game_data", "parent", "share"}, "game_data"},
        {"parent and share", {"parent", "share"}, "parent"},
        {"share only", {"share"}, "share"},
        {"nowhere", {}, ""},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir root("corvanth-resources");
        const fs::path cwd = root / "cwd", bin = root / "app" / "bin";
        fs::create_directories(cwd);
        fs::create_directories(bin);
        const fs::path probe = bin / "probe";
        std::error_code linkError;
        // A hard link gives the program a real path inside this layout. Linking fails when the
        // build and the temporary directory lie on different file systems, and then the file is
        // copied.
        fs::create_hard_link(WORK_DIR_PROBE, probe, linkError);
        if (linkError)
            fs::copy_file(WORK_DIR_PROBE, probe);

        const std::string base = bin.string() + "/";
        // Each candidate has the folder to fill and the text that the program should report for
        // it. The text is compared as it stands, so the double slash in front of game_data and the
        // "../" parts belong to the expected result.
        const std::map<std::string, std::pair<fs::path, std::string>> candidates = {
            {"cwd", {cwd, cwd.string() + "/"}},
            {"base", {bin, base}},
            {"game_data", {bin / "game_data", base + "/game_data/"}},
            {"parent", {root / "app", base + "../"}},
            {"share", {root / "app" / "share" / app, base + "../share/" + app + "/"}},
        };
        for (const auto& holder : layout.holders)
            writeFileMakingParents(candidates.at(holder).first / "init.lua", holder);
        // These folders are made in every layout, marker or not, so a candidate has to be passed
        // over for lacking the file and not merely for being absent.
        fs::create_directories(bin / "game_data");
        fs::create_directories(root / "app" / "share" / app);

        const fs::path output = root / "out.txt";
        // The child changes its own directory, so the test process stays where it is. Between fork
        // and exec it makes system calls only, and it leaves through _exit so that the test
        // runner's buffers and exit handlers do not run twice. The codes 101 and 102 tell a failed
        // chdir from a failed exec.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            if (chdir(cwd.c_str()) != 0)
                _exit(101);
            execl(probe.c_str(), probe.c_str(), output.c_str(), "init.lua", app.c_str(), nullptr);
            _exit(102);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const auto lines = readLines(output);
        // The first two lines are read by index below, so they have to be there. They hold the
        // outcome and the directory chosen; further lines are the sources still mounted.
        ASSERT_GE(lines.size(), 2u);
        if (layout.expected.empty()) {
            EXPECT_EQ(lines[0], "missing");
            EXPECT_EQ(lines[1], "");
            EXPECT_EQ(lines.size(), 2u) << "a candidate stayed mounted";
        } else {
            const std::string& candidate = candidates.at(layout.expected).second;
            EXPECT_EQ(lines[0], "found");
            EXPECT_EQ(lines[1], candidate);
            // From the third line on just the winner may appear: candidates that were tried and
            // rejected must have been unmounted again.
            EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.end()), ElementsAre(candidate));
        }
    }
}

TEST_F(ResourceManagerTest, WorkDirFilesAreReadDirectlyAndConfined)
{
    const fs::path work = dir("work");
    writeFileMakingParents(work / "x.txt", std::string("bytes\0\xff", 7));
    writeFileMakingParents(work / "sub" / "y.txt", "y");
    // This file really exists, so the cases that reach for it can fail only by being refused, not
    // by being missing.
    writeFileMakingParents(m_temp / "outside.txt", "secret");
    // The helper contains ASSERTs, which leave the helper alone and not its caller. The wrapper
    // stops this test as well when one of them fails.
    ASSERT_NO_FATAL_FAILURE(discoverWorkDirIn(work));

    // Dots are allowed while the result stays inside, so sub/../x.txt is found. A folder is not a
    // file, and an empty name is no file either.
    const struct
    {
        std::string name;
        bool exists;
    } cases[] = {
        {"x.txt", true}, {"/x.txt", true},   {"sub\\y.txt", true},      {"sub/../x.txt", true},
        {"sub", false},  {"missing", false}, {"../outside.txt", false}, {"sub/../../outside.txt", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_resources.fileExistsInWorkDir(c.name), c.exists) << c.name;

    EXPECT_EQ(g_resources.readFileContentsFromWorkDir("sub/../x.txt"), std::string("bytes\0\xff", 7));
    // Two kinds of failure are kept apart. A name that leaves the directory, or is empty, is
    // turned down under the name as given; a name that is allowed but cannot be opened is reported
    // with its full path. A folder falls in the second group.
    const struct
    {
        std::string name, error;
    } failures[] = {
        {"../x.txt", "invalid workdir file path '../x.txt'"},
        {"", "invalid workdir file path ''"},
        {"missing.txt", "unable to open workdir file '" + work.string() + "/missing.txt'"},
        {"sub", "unable to open workdir file '" + work.string() + "/sub'"},
    };
    for (const auto& c : failures) {
        try {
            const std::string contents = g_resources.readFileContentsFromWorkDir(c.name);
            ADD_FAILURE() << c.name << " gave '" << contents << "'";
        } catch (const stdext::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Reading.

TEST_F(ResourceManagerTest, ReadingGivesTheWholeFileOrThrows)
{
    const fs::path data = dir("data");
    // The 11 bytes are 4 for head, 3 single bytes and 4 for tail; the explicit count carries the
    // string past its NUL.
    const std::string binary("head\0\x01\xfftail", 11);
    writeFileMakingParents(data / "bin.dat", binary);
    writeFileMakingParents(data / "empty.txt", "");
    writeFileMakingParents(data / "modules" / "client" / "rel.txt", "relative");
    fs::create_directories(data / "folder");
    // Kernel attribute files claim a full page and hold a few bytes: a short read.
    const fs::path attribute = "/sys/devices/system/cpu/online";
    // The attribute is not present on every system, so the short-read case is added just when it
    // is.
    const bool haveAttribute = fs::exists(attribute);
    if (haveAttribute)
        fs::create_symlink(attribute, data / "short.txt");
    ASSERT_TRUE(g_resources.addSearchPath(data.string()));

    EXPECT_EQ(g_resources.readFileContents("/bin.dat"), binary);
    EXPECT_EQ(g_resources.readFileContents("/empty.txt"), "");
    {
        // Lives in its own block: once it is gone, the relative missing.txt below resolves under
        // the root, and the error has to say /missing.txt.
        ScriptIn script("/modules/client");
        EXPECT_EQ(g_resources.readFileContents("rel.txt"), "relative");
    }

    struct Failure
    {
        std::string name, error;
    };
    // Opening and reading fail with different messages: a folder gets past the opening and fails
    // in the read. The texts stop at the colon, as the reason after it is not fixed here.
    std::vector<Failure> failures = {
        {"/missing.txt", "unable to open file '/missing.txt': "},
        {"missing.txt", "unable to open file '/missing.txt': "},
        {"/folder", "unable to read file '/folder': "},
    };
    if (haveAttribute)
        failures.push_back({"/short.txt", "unable to read file '/short.txt': "});
    for (const auto& c : failures) {
        try {
            const std::string contents = g_resources.readFileContents(c.name);
            ADD_FAILURE() << c.name << " gave " << contents.size() << " bytes";
        } catch (const stdext::exception& e) {
            EXPECT_THAT(e.what(), StartsWith(c.error));
        }
    }
    EXPECT_THROW(g_resources.openFile("/missing.txt"), stdext::exception);

    const auto stream = g_resources.openFile("/bin.dat");
    EXPECT_EQ(stream->tell(), 0u);
    EXPECT_EQ(stream->size(), binary.size());
    std::string head(4, '\0');
    // The result is 1 although four bytes were read, so it must not be taken for a byte count.
    EXPECT_EQ(stream->read(head.data(), 4), 1u);
    EXPECT_EQ(head, "head");
}

TEST_F(ResourceManagerTest, ReadFileStreamFillsTheStreamOrMarksEndOfFile)
{
    const fs::path data = dir("data");
    writeFileMakingParents(data / "text.txt", "line one\nline two");
    writeFileMakingParents(data / "empty.txt", "");
    ASSERT_TRUE(g_resources.addSearchPath(data.string()));

    std::stringstream filled;
    // A stream that comes in with an error set has to be cleared, or the reads below would give
    // nothing. It must also be rewound, so that the caller starts at the first byte.
    filled.setstate(std::ios::failbit);
    g_resources.readFileStream("/text.txt", filled);
    EXPECT_TRUE(filled.good());
    EXPECT_EQ(filled.tellg(), 0);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(filled), {}), "line one\nline two");

    std::stringstream empty;
    // For an empty file the old error bits have to go as well, and exactly the end-of-file bit be
    // set: the stream is at its end, but not failed.
    empty.setstate(std::ios::failbit | std::ios::badbit);
    g_resources.readFileStream("/empty.txt", empty);
    EXPECT_EQ(empty.rdstate(), std::ios::eofbit);
    EXPECT_EQ(empty.str(), "");

    std::stringstream untouched;
    EXPECT_THROW(g_resources.readFileStream("/missing.txt", untouched), stdext::exception);
}

// Writing.

TEST_F(ResourceManagerTest, WriteBufferCreatesParentsUnlessAFileIsInTheWay)
{
    const fs::path other = dir("other"), write = dir("write");
    writeFileMakingParents(other / "file" / "placeholder", "");
    // This file is in another source and not in the write directory. It still blocks a folder of
    // that name, since the check goes by what the search path shows. The file mine/stop gives the
    // same refusal from inside the write directory.
    writeFileMakingParents(other / "blocked", "a file");
    writeFileMakingParents(other / "shared" / "kept.txt", "");
    writeFileMakingParents(write / "mine" / "stop", "a file");
    ASSERT_TRUE(g_resources.addSearchPath(other.string()));
    ASSERT_TRUE(g_resources.setWriteDir(write.string()));

    const struct
    {
        std::string name;
        std::string error; // empty: the write succeeds
        std::string written;
    } cases[] = {
        {"a/b/c.txt", "", "a/b/c.txt"},
        {"./a/./b/d.txt", "", "a/b/d.txt"},
        {"top.txt", "", "top.txt"},
        // A directory that only another source has is made in the write directory.
        {"shared/new.txt", "", "shared/new.txt"},
        {"/deep\\er/x.txt", "", "deep/er/x.txt"},
        {"blocked/b/c.txt", "Unable to create directory 'blocked': path is a file", ""},
        {"mine/stop/c.txt", "Unable to create directory 'mine/stop': path is a file", ""},
    };
    for (const auto& c : cases) {
        const std::string data = "data for " + c.name;
        LogWatch log;
        // The last argument asks for missing parent folders to be made. writeFileContents makes
        // none, as the next test shows with x/y.txt.
        const bool ok =
            g_resources.writeFileBuffer(c.name, reinterpret_cast<const uint8_t*>(data.data()), data.size(), true);
        EXPECT_EQ(ok, c.error.empty()) << c.name;
        if (c.error.empty()) {
            EXPECT_THAT(log.messages(), IsEmpty()) << c.name;
            EXPECT_EQ(readFile(write / c.written), data) << c.name;
            EXPECT_EQ(g_resources.readFileContents("/" + c.written), data) << c.name;
        } else {
            EXPECT_THAT(log.messages(), ElementsAre(EndsWith(c.error))) << c.name;
        }
    }
    // A refusal must come before any folder is made, so nothing named blocked may have appeared in
    // the write directory.
    EXPECT_FALSE(fs::exists(write / "blocked"));
    EXPECT_FALSE(fs::exists(write / "file"));
    EXPECT_THAT(leftoverTemporaries(write), IsEmpty());
}

TEST_F(ResourceManagerTest, WriteContentsNormalisesNamesAndRefusesEscapes)
{
    // The write directory lies one level down, so a name that escaped by one "../" would land in
    // area, which is listed at the end.
    const fs::path write = dir("area/write");
    fs::create_directories(write / "cfg");
    ASSERT_TRUE(g_resources.setWriteDir(write.string()));

    const struct
    {
        std::string name, written;
    } normalised[] = {{"/cfg\\a.txt", "cfg/a.txt"}, {"\\\\b.txt", "b.txt"}, {"cfg/c.txt", "cfg/c.txt"}};
    for (const auto& c : normalised) {
        EXPECT_TRUE(g_resources.writeFileContents(c.name, "for " + c.name)) << c.name;
        EXPECT_EQ(readFile(write / c.written), "for " + c.name) << c.name;
    }

    // Nothing is written when the parent is missing or the name would leave
    // the write directory.
    const struct
    {
        std::string name, error;
    } refused[] = {
        {"x/y.txt", "Unable to write file 'x/y.txt': "},
        {"", "Unable to write file ''"},
        {"/", "Unable to write file '/'"},
        {"../x.txt", "Unable to write file '../x.txt'"},
        {"cfg/../../x.txt", "Unable to write file 'cfg/../../x.txt'"},
        {"..\\x.txt", "Unable to write file '..\\x.txt'"},
        {"cfg/..", "Unable to write file 'cfg/..'"},
        {"cfg/../a.txt", "Unable to write file 'cfg/../a.txt'"},
        {"cfg/", "Unable to write file 'cfg/'"},
        {std::string("cfg/n\0ul.txt", 12), "Unable to write file 'cfg/n"},
    };
    for (const auto& c : refused) {
        LogWatch log;
        EXPECT_FALSE(g_resources.writeFileContents(c.name, "refused")) << c.name;
        // Exactly one message is expected, so a refusal may not be logged a second time further
        // down.
        EXPECT_THAT(log.messages(), ElementsAre(HasSubstr(c.error))) << c.name;
    }
    // Folders are listed along with files, so a stray folder or a leftover temporary would show as
    // well as an escaped file.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_temp / "area"))
        files.push_back(fs::relative(entry.path(), m_temp / "area").generic_string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"write", "write/b.txt", "write/cfg", "write/cfg/a.txt", "write/cfg/c.txt"}));
}

TEST_F(ResourceManagerTest, WritesReplaceTheTargetWholeOrNotAtAll)
{
    const fs::path write = dir("write");
    ASSERT_TRUE(g_resources.setWriteDir(write.string()));
    // The old text is longer than the new one, so writing over it in place would leave its tail
    // behind.
    writeFileMakingParents(write / "settings.cvml", "old settings that are longer than the new ones");
    writeFileMakingParents(write / "busy" / "inside.txt", "kept");
    // The longest name a directory entry may have still takes a replacing write.
    const std::string longName(255, 'n');
    writeFileMakingParents(write / longName, "old");

    const struct
    {
        std::string name, data;
        bool ok;
    } cases[] = {
        {"settings.cvml", "new", true},
        {"fresh.txt", std::string("a\0b", 3), true},
        {"empty.txt", "", true},
        {longName, "new long", true},
        // A directory of that name cannot be replaced by a file.
        {"busy", "never", false},
    };
    for (const auto& c : cases) {
        LogWatch log;
        EXPECT_EQ(g_resources.writeFileContents(c.name, c.data), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(readFile(write / c.name), c.data) << c.name;
        } else {
            EXPECT_THAT(log.messages(), ElementsAre(HasSubstr("Unable to write file '" + c.name + "': ")));
        }
    }
    // The failed write has to leave the folder and its contents alone and clean up its own
    // temporary file.
    EXPECT_TRUE(fs::is_directory(write / "busy"));
    EXPECT_EQ(readFile(write / "busy" / "inside.txt"), "kept");
    EXPECT_THAT(leftoverTemporaries(write), IsEmpty());
}

TEST_F(ResourceManagerTest, WritesSurviveLeftTemporariesAndClearTheStaleOnes)
{
    const fs::path write = dir("write");
    ASSERT_TRUE(g_resources.setWriteDir(write.string()));
    // What a killed writer left: the name the former scheme gives this
    // process's first write, and one of the present scheme.
    const fs::path formerName = write / ("save.cvml.tmp-" + std::to_string(getpid()) + "-1");
    const fs::path presentName = write / "save.cvml.tmp-k3Xq9Z";
    // Begins with the target's name too but lacks the .tmp- part, so it shows that the clean-up
    // goes by more than the common start.
    const fs::path unrelated = write / "save.cvml.bak";
    for (const auto& path : {formerName, presentName, unrelated})
        writeFileMakingParents(path, "left behind");

    // Fresh, they may be a live writer's: the write goes round them.
    ASSERT_TRUE(g_resources.writeFileContents("save.cvml", "first"));
    EXPECT_EQ(readFile(write / "save.cvml"), "first");
    EXPECT_TRUE(fs::exists(formerName) && fs::exists(presentName));

    // Once stale, the next write of the target removes them, and nothing else.
    const auto longAgo = fs::file_time_type::clock::now() - posix::kStaleTemporaryAge - std::chrono::minutes(1);
    // All three get the same old time, one minute past the limit, so the name alone decides which
    // of them the next write may remove.
    for (const auto& path : {formerName, presentName, unrelated})
        fs::last_write_time(path, longAgo);
    ASSERT_TRUE(g_resources.writeFileContents("save.cvml", "second"));
    EXPECT_EQ(readFile(write / "save.cvml"), "second");
    EXPECT_FALSE(fs::exists(formerName));
    EXPECT_FALSE(fs::exists(presentName));
    EXPECT_EQ(readFile(unrelated), "left behind");
}

TEST_F(ResourceManagerTest, CreateFileTakesTheNameAsGiven)
{
    const fs::path write = dir("write");
    fs::create_directories(write / "cfg");
    ASSERT_TRUE(g_resources.setWriteDir(write.string()));

    {
        // The block ends the stream's life before the file is read, so that everything written has
        // reached the disk by then.
        const auto stream = g_resources.createFile("cfg/shot.bin");
        stream->write("\x01\x02", 2);
    }
    EXPECT_EQ(readFile(write / "cfg" / "shot.bin"), "\x01\x02");

    try {
        // The name goes through unchanged. writeFileContents would turn this backslash into a
        // slash and write cfg/other.bin; createFile has to fail, and no such file may appear.
        g_resources.createFile("cfg\\other.bin");
        ADD_FAILURE() << "a backslash name was created";
    } catch (const stdext::exception& e) {
        EXPECT_THAT(e.what(), StartsWith("failed to create file 'cfg\\other.bin': "));
    }
    EXPECT_FALSE(fs::exists(write / "cfg" / "other.bin"));
}

TEST_F(ResourceManagerTest, MakeDirAndDeleteFileWorkInTheWriteDir)
{
    const fs::path write = dir("write"), data = dir("data");
    writeFileMakingParents(data / "kept.txt", "");
    ASSERT_TRUE(g_resources.addSearchPath(data.string()));
    ASSERT_TRUE(g_resources.setWriteDir(write.string()));

    // The parent folder is missing too, so makeDir has to create both levels.
    EXPECT_TRUE(g_resources.makeDir("made/inner"));
    EXPECT_TRUE(fs::is_directory(write / "made" / "inner"));
    ASSERT_TRUE(g_resources.writeFileContents("made/gone.txt", "x"));
    EXPECT_TRUE(g_resources.deleteFile("/made/gone.txt"));
    EXPECT_FALSE(fs::exists(write / "made" / "gone.txt"));
    // Deleting a file that is already gone is reported as a failure.
    EXPECT_FALSE(g_resources.deleteFile("/made/gone.txt"));
    // Only the write directory is written to.
    EXPECT_FALSE(g_resources.deleteFile("/kept.txt"));
    EXPECT_TRUE(fs::exists(data / "kept.txt"));
}

TEST_F(ResourceManagerTest, WriteToWorkDirKeepsTheWriteDirAndSearchesTheWorkDirFirst)
{
    const fs::path work = dir("work"), data = dir("data"), write = dir("write");
    ASSERT_NO_FATAL_FAILURE(discoverWorkDirIn(work));
    const std::string workDir = g_resources.getWorkDir();
    writeFileMakingParents(work / "same.txt", "work");
    writeFileMakingParents(data / "same.txt", "data");
    // Put at the front on purpose, so the order before the write is data, work, write. The write
    // has to move the work directory ahead, which changes the source of same.txt from data to
    // work.
    ASSERT_TRUE(g_resources.addSearchPath(data.string(), true));
    ASSERT_TRUE(g_resources.setWriteDir(write.string()));

    // Twice: the second write must not stack up another record of the work dir.
    for (const std::string content : {"first", "second"}) {
        SCOPED_TRACE(content);
        EXPECT_TRUE(g_resources.writeFileContentsToWorkDir("/saved\\nested/x.txt", content));
        EXPECT_EQ(readFile(work / "saved" / "nested" / "x.txt"), content);
        EXPECT_FALSE(fs::exists(write / "saved"));

        // The write directory is switched for the work directory's write at most, so the old one
        // has to be back in both places, the manager's record and PhysFS.
        EXPECT_EQ(g_resources.getWriteDir(), write.string());
        EXPECT_EQ(physfsWriteDir(), write.string());
        EXPECT_THAT(g_resources.getSearchPaths(), ElementsAre(workDir, data.string(), write.string()));
        EXPECT_EQ(mountedSources(), g_resources.getSearchPaths());
        EXPECT_EQ(g_resources.readFileContents("/same.txt"), "work");
        EXPECT_THAT(leftoverTemporaries(work), IsEmpty());
    }

    // Had this name been followed, the file would lie in m_temp, just above the work directory.
    // The write directory must also be intact after a refusal.
    EXPECT_FALSE(g_resources.writeFileContentsToWorkDir("../escape.txt", "no"));
    EXPECT_FALSE(fs::exists(m_temp / "escape.txt"));
    EXPECT_EQ(g_resources.getWriteDir(), write.string());
    EXPECT_TRUE(g_resources.writeFileContents("after.txt", "write dir"));
    EXPECT_EQ(readFile(write / "after.txt"), "write dir");
}

// Before the file system is initialised.

TEST(ResourceManagerBeforeInitTest, QueriesAnswerNothingChangesFailAndReadsThrow)
{
    // Keeps PhysFS down for the test. It is declared first, so it goes last, after the downloads
    // and the temporary directory.
    const testsupport::PhysFsDown down;
    ASSERT_FALSE(PHYSFS_isInit());
    const TempDir temp("corvanth-resources");
    const std::string real = temp.path().string();

    // Queries give an empty or false answer here and do not throw, so callers may ask before
    // start-up.
    EXPECT_EQ(g_resources.getUserDir(), "");
    EXPECT_FALSE(g_resources.discoverWorkDir("init.lua"));
    EXPECT_FALSE(g_resources.fileExists("/a.txt"));
    EXPECT_FALSE(g_resources.directoryExists("/"));
    EXPECT_EQ(g_resources.getRealDir("/a.txt"), "");
    EXPECT_THAT(g_resources.listDirectoryFiles("/", true, false, true), IsEmpty());
    EXPECT_FALSE(g_resources.addSearchPath(real));
    EXPECT_FALSE(g_resources.removeSearchPath(real));
    g_resources.searchAndAddPackages("/", ".zip");
    EXPECT_FALSE(g_resources.makeDir("made"));
    EXPECT_FALSE(g_resources.deleteFile("/a.txt"));

    // Unlike the queries above, these changes also log why they failed. A write names the missing
    // write directory as its reason, not the file system being down.
    const struct
    {
        const char* what;
        std::function<bool()> change;
        std::string logged;
    } changes[] = {
        {"set write dir", [&] { return g_resources.setWriteDir(real); },
         "Unable to set write directory '" + real + "': the file system is not initialised"},
        {"user write dir", [] { return g_resources.setupUserWriteDir("corvanth"); },
         "Unable to create write directory 'corvanth': the file system is not initialised"},
        {"write", [] { return g_resources.writeFileContents("a.txt", "x"); },
         "Unable to write file 'a.txt': no write directory is set"},
    };
    for (const auto& c : changes) {
        // A new watch for each round, so that exactly one message is matched against one call.
        LogWatch log;
        EXPECT_FALSE(c.change()) << c.what;
        EXPECT_THAT(log.messages(), ElementsAre(c.logged)) << c.what;
    }

    const struct
    {
        const char* what;
        std::function<void()> read;
        std::string error;
    } reads[] = {
        {"contents", [] { g_resources.readFileContents("/a.txt"); }, "unable to open file '/a.txt'"},
        {"stream",
         [] {
             std::stringstream out;
             g_resources.readFileStream("/a.txt", out);
         },
         "unable to open file '/a.txt'"},
        {"open", [] { g_resources.openFile("/a.txt"); }, "unable to open file '/a.txt'"},
        {"create", [] { g_resources.createFile("a.txt"); }, "failed to create file 'a.txt'"},
    };
    // Unlike the changes, which return false, reads and createFile have no value to report failure
    // with, so they throw. The common ending is added here and the table holds just the part that
    // differs.
    for (const auto& c : reads)
        EXPECT_EQ(testsupport::errorOf(c.read), c.error + ": the file system is not initialised") << c.what;

    // Downloads live in memory, not in the file system.
    MemoryDownloadStore downloads;
    downloads.store("a.png", "png");
    EXPECT_TRUE(g_resources.fileExists("/downloads/a.png"));
    EXPECT_EQ(g_resources.readFileContents("/downloads/a.png"), "png");

    // Shutting down has to be possible when nothing was started, and must leave PhysFS down.
    g_resources.terminate();
    EXPECT_FALSE(PHYSFS_isInit());
}

} // namespace
