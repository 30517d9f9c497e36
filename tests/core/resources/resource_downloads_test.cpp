/*
 * Runs g_resources against downloads held in memory: finding them, writing them out plain or
 * LZMA-decoded, extracting archives to disk, and packing and unpacking archives in memory. The
 * fixture starts PhysFS if needed, sets a temporary write directory and then starts watching the
 * log, so a test can check the return value, the files on disk and the messages together. Inputs
 * are made in a second temporary directory by the zip and xz commands, or by libarchive for names
 * those commands won't store. TearDown shuts the resource manager down before the temporary
 * directories go.
 */
#include "core/resources/resource_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <lzma.h>
#include <physfs.h>
#include <unistd.h>

#include "core/app/logger.h"
#include "core/resources/memory_download_store.h"
#include "core/test_support.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFileMakingParents;

// Every regular file below the directory, by its path relative to it.
Files filesBelow(const fs::path& dir)
{
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Folders are left out, so an expected map names files only. The archive entry root/empty/
        // therefore leaves no key behind, whether or not a folder was made for it.
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).generic_string()] = readFile(entry.path());
    }
    return files;
}

// The command goes through the shell, so callers can use cd, pipes and redirection but must quote
// their own paths. A non-zero status throws, which ends the test there instead of letting it go on
// with a missing input. In a pipeline the status is that of the last command.
void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

// A ZIP written by libarchive, for entry names and types the zip command will
// not store as given.
std::string zipWithEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                           const std::string& symlinkName = {})
{
    // libarchive writes into this fixed buffer of 1 MiB and counts the bytes in used. Nothing here
    // enlarges it, so the entries and their headers have to fit.
    std::string bytes(1 << 20, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    // The format has to be chosen before the writer is opened, and the writer opened before the
    // first header.
    archive_write_set_format_zip(writer);
    archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
    for (const auto& [name, contents] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size belongs to the header, so it is set before the header is written, and it has to
        // match the data that follows.
        archive_entry_set_size(entry, la_int64_t(contents.size()));
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(std::string("cannot add ") + name);
        archive_write_data(writer, contents.data(), contents.size());
        archive_entry_free(entry);
    }
    if (!symlinkName.empty()) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, symlinkName.c_str());
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        // The target lies outside any destination folder. A link carries no data, so no size is
        // set and no data call follows; extraction is expected to skip it as not being a regular
        // file.
        archive_entry_set_symlink(entry, "/etc/passwd");
        archive_write_header(writer, entry);
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's directory at the end of the buffer, so used is final only after
    // this call. Cutting bytes to used any earlier would lose that part.
    archive_write_close(writer);
    archive_write_free(writer);
    bytes.resize(used);
    return bytes;
}

// Gives 768 bytes, three rounds of all 256 byte values. It holds NULs, line ends and bytes above
// 127, so a text conversion or a copy that stops at a NUL shows up as a difference.
std::string binaryText()
{
    std::string text;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value)
            text.push_back(char(value));
    }
    return text;
}

class ResourceDownloadsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown terminates PhysFS, so it is normally down here. The check avoids a second init
        // when something else in the process has already started it.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        // The directory must exist first, since setWriteDir refuses a missing one. If the ASSERT
        // below fails, GoogleTest skips the test body, so nothing reads m_log while it is still
        // empty.
        fs::create_directories(m_root / "write");
        ASSERT_TRUE(g_resources.setWriteDir((m_root / "write").string()));
        // Messages logged by the test are those from here on.
        m_log.emplace();
    }

    // Runs before the fixture's members are destroyed, so PhysFS lets go of the write directory
    // while m_temp still holds it.
    void TearDown() override { g_resources.terminate(); }

    // Storing under a path that is already there replaces the earlier bytes. The loops below rely
    // on this when they reuse one name for several cases.
    void store(const std::string& path, std::string bytes) { m_downloads.store(path, std::move(bytes)); }

    // Its base class sets g_downloadStore on construction, so g_resources sees these downloads
    // from before SetUp until the fixture is destroyed, with no separate registration.
    MemoryDownloadStore m_downloads;

    // Builds a ZIP with the zip command from the given files (names ending in
    // "/" are empty folders), adding the listed top names recursively.
    std::string zipOf(const Files& files, const std::string& topNames, const std::string& options = "-q -r")
    {
        // A new folder for every call: with a shared one, a second ZIP in the same test would pick
        // up files staged for the first.
        const fs::path stage = m_inputs / ("stage" + std::to_string(++m_stages));
        for (const auto& [name, contents] : files) {
            if (name.ends_with('/'))
                fs::create_directories(stage / name);
            else
                writeFileMakingParents(stage / name, contents);
        }
        // Changing into the stage folder makes the entry names relative to it. The archive is
        // written beside the folder, so the recursion cannot meet it.
        run("cd '" + stage.string() + "' && zip " + options + " ../out.zip " + topNames);
        const std::string bytes = readFile(m_inputs / "out.zip");
        // zip adds to an archive that already exists, so leaving out.zip here would carry these
        // entries over into the next call's result.
        fs::remove(m_inputs / "out.zip");
        return bytes;
    }

    // Needs SetUp to have run, because m_log holds nothing before that.
    std::vector<LogMessage> logsSinceStart() const { return m_log->entries(); }

    // Compares the level and the whole text. Where a message ends in a reason that the test does
    // not pin down, use loggedErrorStartingWith.
    bool logged(Fw::LogLevel level, const std::string& text) const
    {
        for (const auto& entry : logsSinceStart()) {
            if (entry.level == level && entry.message == text)
                return true;
        }
        return false;
    }

    bool loggedErrorStartingWith(const std::string& prefix) const
    {
        for (const auto& entry : logsSinceStart()) {
            if (entry.level == Fw::LogError && entry.message.starts_with(prefix))
                return true;
        }
        return false;
    }

    // Counts errors and leaves warnings out. A test can so demand zero errors while skipped
    // entries still produce their warnings. The count covers the whole test, so a check on one
    // step has to compare it with the count before that step.
    size_t errorCount() const
    {
        size_t count = 0;
        for (const auto& entry : logsSinceStart())
            count += entry.level == Fw::LogError ? 1 : 0;
        return count;
    }

    Files written() const { return filesBelow(m_root / "write"); }

    // The two paths below are initialised from these two members. Members are built in declaration
    // order, so the directories have to stay above the paths.
    TempDir m_temp{"corvanth-downloads"};
    // Kept apart from m_temp so that a test can list everything under m_root and find just what
    // the code under test wrote there.
    TempDir m_inputTemp{"corvanth-downloads"};
    const fs::path m_root = m_temp.path();
    const fs::path m_inputs = m_inputTemp.path();
    std::optional<testsupport::LogWatch> m_log;
    int m_stages = 0;
};

class LzmaTest : public ResourceDownloadsTest
{
protected:
    // The bytes compressed by the xz command with the given options.
    std::string xzOf(const std::string& bytes, const std::string& options)
    {
        // Both file names are reused, so a second call overwrites the first one's files. Use the
        // returned bytes, not the path.
        writeFileMakingParents(m_inputs / "plain", bytes);
        run("xz " + options + " -c '" + (m_inputs / "plain").string() + "' > '" + (m_inputs / "packed").string() + "'");
        return readFile(m_inputs / "packed");
    }
};

// Adds nothing to the fixture; it gives the archive tests a suite name of their own to select them
// by.
class ArchiveTest : public ResourceDownloadsTest
{
};

TEST_F(ResourceDownloadsTest, DownloadedFileLookupDropsOneDownloadsFolder)
{
    store("a.png", "plain a");
    store("other/a.png", "other a");
    store("downloads/a.png", "nested a");

    const struct
    {
        std::string path;
        const char* expected;
    } cases[] = {
        {"/downloads/a.png", "plain a"},     {"downloads/a.png", "plain a"},
        {"\\downloads\\a.png", "plain a"},   {"a.png", "plain a"},
        {"/other/a.png", "other a"},         {"/downloads/downloads/a.png", "nested a"},
        {"/downloads/missing.png", nullptr}, {"/downloadsa.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto found = getDownloadedFile(c.path);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // Stops the test on a null result, which the next line would otherwise dereference.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, c.expected);
    }
}

TEST_F(ResourceDownloadsTest, WritesDownloadedFileUnderNormalisedPathWithParents)
{
    const std::string data = binaryText();
    store("files/data.bin", data);

    EXPECT_TRUE(g_resources.writeDownloadedFile("/downloads/files/data.bin", "\\saved\\deep/data.bin", false));
    EXPECT_EQ(written(), (Files{{"saved/deep/data.bin", data}}));

    // A missing download has to fail before the target is touched: x.bin must not appear, not even
    // empty, so the count stays at one.
    EXPECT_FALSE(g_resources.writeDownloadedFile("/downloads/none.bin", "x.bin", false));
    EXPECT_TRUE(logged(Fw::LogError, "Cannot find downloaded file '/downloads/none.bin'"));
    EXPECT_EQ(written().size(), 1u);
}

TEST_F(LzmaTest, DecodesXzAndLegacyLzmaDownloads)
{
    // Together 19658 bytes: 768 of binary and 18890 of numbered lines, mixing data that packs
    // badly with data that packs well.
    std::string data = binaryText();
    for (int i = 0; i < 2000; ++i)
        data += "line " + std::to_string(i) + "\n";

    // Both rounds make the same call and nothing tells the decoder which format it gets, so it has
    // to recognise .xz and the older .lzma from the data itself.
    for (const std::string options : {"--format=xz", "--format=lzma"}) {
        SCOPED_TRACE(options);
        store("packed", xzOf(data, options));
        EXPECT_TRUE(g_resources.writeDownloadedFile("/downloads/packed", "out.bin", true));
        EXPECT_EQ(written(), (Files{{"out.bin", data}}));
        // Without this the second round could pass on the file the first one wrote.
        fs::remove(m_root / "write" / "out.bin");
    }
}

TEST_F(LzmaTest, UndecodableDataWritesNothing)
{
    const std::string xz = xzOf(std::string(100'000, 'x') + binaryText(), "--format=xz");
    // The expected code shows how far decoding got. Plain text is not recognised at all, input
    // that is cut short or empty runs out, and the corrupt case keeps its first 12 bytes, so it
    // still starts as xz and fails later on bad data.
    const struct
    {
        const char* name;
        std::string bytes;
        lzma_ret code;
    } cases[] = {
        {"plain text", "this is not compressed", LZMA_FORMAT_ERROR},
        {"truncated xz", xz.substr(0, xz.size() / 2), LZMA_BUF_ERROR},
        {"corrupt xz", xz.substr(0, 12) + std::string(xz.size() - 12, '\x5a'), LZMA_DATA_ERROR},
        {"nothing", "", LZMA_BUF_ERROR},
    };
    // An existing target must come through a failed decode unchanged, so decoding has to succeed
    // before the file is replaced.
    writeFileMakingParents(m_root / "write" / "out.bin", "previous");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store("bad", c.bytes);
        EXPECT_FALSE(g_resources.writeDownloadedFile("/downloads/bad", "out.bin", true));
        EXPECT_TRUE(logged(Fw::LogError, "LZMA decompression failed: " + std::to_string(int(c.code))));
        EXPECT_EQ(written(), (Files{{"out.bin", "previous"}}));

        // Starts non-empty to show that a failed call clears the output, and does not merely leave
        // it as it was.
        std::string output = "stale";
        EXPECT_FALSE(decompressLzmaData(c.bytes, output));
        EXPECT_TRUE(output.empty());
    }
}

TEST_F(LzmaTest, OutputIsCappedAtTheLimit)
{
    // Zeros compress to almost nothing: a small download that expands to
    // exactly the cap is taken, one byte more is refused.
    const auto zerosCompressed = [&](size_t size) {
        const fs::path packed = m_inputs / "zeros.lzma";
        run("head -c " + std::to_string(size) + " /dev/zero | xz --format=lzma -0 > '" + packed.string() + "'");
        return readFile(packed);
    };

    std::string output;
    EXPECT_TRUE(decompressLzmaData(zerosCompressed(ResourceManager::kMaxLzmaOutput), output));
    EXPECT_EQ(output.size(), ResourceManager::kMaxLzmaOutput);
    EXPECT_EQ(output.find_first_not_of('\0'), std::string::npos);
    // Swapping with an empty string frees the 256 MiB at once; clear() would normally keep the
    // memory while the next input is made.
    std::string().swap(output);

    const std::string bomb = zerosCompressed(ResourceManager::kMaxLzmaOutput + 1);
    // Makes sure the case is the intended one: under a million bytes of input that would expand to
    // 268435457. The refusal below then depends on the size of the output, not of the download.
    ASSERT_LT(bomb.size(), 1'000'000u);
    store("zeros", bomb);
    EXPECT_FALSE(g_resources.writeDownloadedFile("/downloads/zeros", "zeros.bin", true));
    EXPECT_TRUE(logged(Fw::LogError, "LZMA decompression output exceeded limit (268435456 bytes)"));
    EXPECT_TRUE(written().empty());
}

// A source may be given from the archive's root or from below its top folder: both root/sub and
// sub match. Without strip the output is destination, source, then the rest, so sub gives
// mods/sub/b.txt; with strip the source goes too, giving mods/b.txt. An empty source with strip
// drops the top folder root. Whole names have to match, so ub finds nothing, and root/a.txt with
// strip leaves no name to write.
TEST_F(ArchiveTest, OutputPathsFollowSourceAndStrip)
{
    const Files tree = {{"root/a.txt", "A"}, {"root/sub/b.txt", "B"}, {"root/empty/", ""}};
    store("pack.zip", zipOf(tree, "root"));

    const struct
    {
        std::string destination;
        std::string source;
        bool strip;
        bool result;
        Files expected;
    } cases[] = {
        {"mods", "", false, true, {{"mods/root/a.txt", "A"}, {"mods/root/sub/b.txt", "B"}}},
        {"mods", "", true, true, {{"mods/a.txt", "A"}, {"mods/sub/b.txt", "B"}}},
        {"mods", "sub", true, true, {{"mods/b.txt", "B"}}},
        {"mods", "sub", false, true, {{"mods/sub/b.txt", "B"}}},
        {"mods", "/root/sub/", true, true, {{"mods/b.txt", "B"}}},
        {"\\mods\\", "root\\sub", false, true, {{"mods/root/sub/b.txt", "B"}}},
        {"mods", "ub", true, false, {}},
        {"mods", "ub", false, false, {}},
        {"mods", "root/a.txt", true, false, {}},
        {"mods", "root/a.txt", false, true, {{"mods/root/a.txt", "A"}}},
        {"", "sub", true, true, {{"b.txt", "B"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("source '" + c.source + "' strip " + std::to_string(c.strip));
        // The folder is emptied and made again under the same path, because that path is still set
        // as the write directory.
        fs::remove_all(m_root / "write");
        fs::create_directories(m_root / "write");
        EXPECT_EQ(g_resources.extractDownloadedArchive("/downloads/pack.zip", c.destination, c.source, c.strip),
                  c.result);
        EXPECT_EQ(written(), c.expected);
    }
    // Extraction that matches nothing returns false, but it is not an error and must not be logged
    // as one.
    EXPECT_EQ(errorCount(), 0u);
}

// Both spellings of a.txt fold to one name and the later entry wins, hence "dot backslash". The
// entry a/../inside would stay within the destination, yet it is refused like the others for its
// "..". With strip, ok/c.txt loses its folder, while a.txt has none to lose and is kept.
TEST_F(ArchiveTest, UnsafeAndUnusualNamesNeverLeaveTheDestination)
{
    store("odd.zip", zipWithEntries(
                         {
                             {"./a.txt", "dot slash"},
                             {".\\a.txt", "dot backslash"},
                             {"./ok/c.txt", "C"},
                             {"../x", "evil"},
                             {"a/../../x", "evil"},
                             {"a/../inside", "evil"},
                             {"..\\y", "evil"},
                             {"/abs/z", "evil"},
                         },
                         "link"));
    // The reader itself reports "..\\y" with a forward slash.
    const char* unsafe[] = {"../x", "a/../../x", "a/../inside", "../y", "/abs/z"};

    // These paths are relative to m_root and not to the write directory, so they begin with
    // write/.
    const struct
    {
        bool strip;
        Files expected;
    } cases[] = {
        {false, {{"write/dest/in/a.txt", "dot backslash"}, {"write/dest/in/ok/c.txt", "C"}}},
        {true, {{"write/dest/in/a.txt", "dot backslash"}, {"write/dest/in/c.txt", "C"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strip);
        fs::remove_all(m_root / "write");
        fs::create_directories(m_root / "write");
        EXPECT_TRUE(g_resources.extractDownloadedZip("/downloads/odd.zip", "dest/in", "", c.strip));
        // Everything under the temporary root: nothing may land beside or above the destination.
        EXPECT_EQ(filesBelow(m_root), c.expected);
    }
    for (const char* name : unsafe) {
        EXPECT_TRUE(
            logged(Fw::LogWarning, std::string("Skipping unsafe archive entry '") + name + "' in '/downloads/odd.zip'"))
            << name;
    }
    EXPECT_TRUE(logged(Fw::LogWarning, "Skipping archive entry 'link' in '/downloads/odd.zip': not a regular file"));
    EXPECT_EQ(errorCount(), 0u);
}

TEST_F(ArchiveTest, ExtractionFailuresAreReported)
{
    // With -0 the text is stored uncompressed, so it can be found in the archive and altered.
    // Changing one letter leaves the recorded checksum as it was: the archive still opens, and the
    // failure comes when the entry is read.
    const std::string goodZip = zipOf({{"a.txt", "stored content to corrupt"}}, "a.txt", "-q -0");
    std::string corrupt = goodZip;
    corrupt[corrupt.find("stored content")] = 'S';
    store("empty.zip", "");
    store("junk.zip", "definitely not an archive, just some text that is long enough");
    store("corrupt.zip", corrupt);
    store("dirs.zip", zipOf({{"root/one/", ""}, {"root/two/", ""}}, "root"));
    store("skipped.zip", zipWithEntries({{"../x", "evil"}}));
    store("good.zip", goodZip);
    writeFileMakingParents(m_root / "write" / "blocked", "a file where a folder should be");

    const struct
    {
        std::string download;
        std::string destination;
        std::string error; // a prefix; empty when nothing is an error
    } cases[] = {
        {"/downloads/none.zip", "out", "Cannot find downloaded archive '/downloads/none.zip'"},
        {"/downloads/empty.zip", "out", "Downloaded archive '/downloads/empty.zip' is empty"},
        {"/downloads/junk.zip", "out", "Unable to open downloaded archive '/downloads/junk.zip': "},
        {"/downloads/corrupt.zip", "out", "Unable to read archive entry 'a.txt' from '/downloads/corrupt.zip': "},
        {"/downloads/good.zip", "blocked", "Unable to create directory 'blocked': path is a file"},
        {"/downloads/dirs.zip", "out", ""},
        {"/downloads/skipped.zip", "out", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.download);
        // The count runs over all cases, so the two cases without an error compare it with its
        // value just before the call. Archives with nothing to extract return false but log no
        // error.
        const size_t errorsBefore = errorCount();
        EXPECT_FALSE(g_resources.extractDownloadedArchive(c.download, c.destination, "", false));
        if (c.error.empty())
            EXPECT_EQ(errorCount(), errorsBefore);
        else
            EXPECT_TRUE(loggedErrorStartingWith(c.error));
        EXPECT_EQ(written(), (Files{{"blocked", "a file where a folder should be"}}));
    }
}

TEST_F(ArchiveTest, ExpansionIsCapped)
{
    // One entry of 300 MiB of zeros, read from standard input ("-").
    const fs::path bomb = m_inputs / "bomb.zip";
    // 300 MiB is 314572800 bytes, above the limit of 268435456. zip names data from standard input
    // "-", which is the entry name the message below has to show.
    run("head -c 300M /dev/zero | zip -q '" + bomb.string() + "' -");
    const std::string bytes = readFile(bomb);
    ASSERT_LT(bytes.size(), 1'000'000u);
    store("bomb.zip", bytes);

    EXPECT_FALSE(g_resources.extractDownloadedArchive("/downloads/bomb.zip", "out", "", false));
    EXPECT_TRUE(
        logged(Fw::LogError, "Archive entry '-' in '/downloads/bomb.zip' exceeds the size limit (268435456 bytes)"));
    EXPECT_TRUE(written().empty());
}

TEST_F(ArchiveTest, ToWorkDirFormsWriteUnderTheWorkDirectory)
{
    writeFileMakingParents(m_root / "work" / "marker.txt", "");
    // discoverWorkDir looks in the current directory, so the process moves there for that one
    // call. It moves back before the ASSERT, so a failure cannot leave later tests running in a
    // folder that is about to be deleted.
    const fs::path previousDir = fs::current_path();
    fs::current_path(m_root / "work");
    const bool found = g_resources.discoverWorkDir("marker.txt");
    fs::current_path(previousDir);
    ASSERT_TRUE(found);
    const std::string writeDir = g_resources.getWriteDir();

    store("file.txt", "file contents");
    store("pack.zip", zipOf({{"root/a.txt", "A"}}, "root"));
    EXPECT_TRUE(g_resources.writeDownloadedFileToWorkDir("/downloads/file.txt", "saved/file.txt", false));
    EXPECT_TRUE(g_resources.extractDownloadedArchiveToWorkDir("/downloads/pack.zip", "mods", "", true));

    EXPECT_EQ(filesBelow(m_root / "work"),
              (Files{{"marker.txt", ""}, {"saved/file.txt", "file contents"}, {"mods/a.txt", "A"}}));
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(g_resources.getWriteDir(), writeDir);
    // Needed before front(), which is undefined on an empty list.
    ASSERT_FALSE(g_resources.getSearchPaths().empty());
    EXPECT_EQ(g_resources.getSearchPaths().front(), g_resources.getWorkDir());
    // The work directory is searched first, so the new files are readable.
    EXPECT_EQ(g_resources.readFileContents("/mods/a.txt"), "A");
}

TEST_F(ArchiveTest, CreatedArchivesRoundTrip)
{
    // Covers all byte values, nested folders, an empty file and UTF-8 names, each of which must
    // come back unchanged.
    const Files files = {
        {"binary.dat", binaryText()},
        {"nested/deeper/text.txt", "some text\n"},
        {"empty.txt", ""},
        {"n\xc3\xa4me/\xc3\xbc.txt", "utf-8 names"},
    };
    const std::string bytes = g_resources.createArchive(files);
    // createArchive reports failure with an empty string, so this has to hold before the bytes are
    // used.
    ASSERT_FALSE(bytes.empty());

    // Other tools read it as an ordinary ZIP.
    writeFileMakingParents(m_inputs / "made.zip", bytes);
    run("unzip -qq -t '" + (m_inputs / "made.zip").string() + "' > /dev/null");

    EXPECT_EQ(g_resources.decompressArchive(bytes), files);
    // An archive of no files is still a real archive: had createArchive given an empty string
    // here, decompressing it would log "no data" and the error count below would not be zero.
    EXPECT_EQ(g_resources.decompressArchive(g_resources.createArchive({})), Files{});
    EXPECT_EQ(errorCount(), 0u);
}

// Entries for folders give no key in the result, so just root/a.txt is left of the first archive.
// Names are folded as in extraction to disk, .\a.txt becoming a.txt, and refused ones are logged
// with <memory> in place of a download's path.
TEST_F(ArchiveTest, DecompressLeavesOutFoldersAndUnsafeNames)
{
    EXPECT_EQ(g_resources.decompressArchive(zipOf({{"root/a.txt", "A"}, {"root/sub/", ""}}, "root")),
              (Files{{"root/a.txt", "A"}}));
    EXPECT_EQ(g_resources.decompressArchive(zipWithEntries({{".\\a.txt", "A"}, {"../x", "evil"}, {"/abs", "evil"}})),
              (Files{{"a.txt", "A"}}));
    EXPECT_TRUE(logged(Fw::LogWarning, "Skipping unsafe archive entry '../x' in '<memory>'"));
    EXPECT_TRUE(logged(Fw::LogWarning, "Skipping unsafe archive entry '/abs' in '<memory>'"));
}

// An empty map is also the right answer for an archive without files, so the log alone tells
// failure apart. In createArchive one bad name discards the whole result: fine.txt does not come
// back in a partial archive.
TEST_F(ArchiveTest, FailuresGiveEmptyResults)
{
    EXPECT_EQ(g_resources.decompressArchive("not an archive at all, only some words"), Files{});
    EXPECT_TRUE(loggedErrorStartingWith("Unable to open archive '<memory>': "));

    EXPECT_EQ(g_resources.decompressArchive(""), Files{});
    EXPECT_TRUE(logged(Fw::LogError, "Unable to open archive '<memory>': no data"));

    EXPECT_EQ(g_resources.createArchive({{"fine.txt", "x"}, {"", "nameless"}}), "");
    EXPECT_TRUE(loggedErrorStartingWith("Unable to add '' to archive: "));
}

} // namespace
