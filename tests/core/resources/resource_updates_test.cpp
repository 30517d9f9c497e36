/*
 * Checks two parts of updating a program: the calls on g_resources that write downloaded files and
 * executables into the work directory or compute checksums, and the launcher that decides which
 * copy of a program runs. The first group of tests fills an in-memory download store, makes a
 * call, then compares the return value, the files on disk and the logged messages. These tests
 * share the global g_resources, so SetUp has to give it fresh directories before a test body runs.
 * The launcher group runs a real probe process beside shell scripts in a temporary folder, with
 * file times set by hand to decide which is newest.
 */
#include "core/resources/resource_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

#include "core/app/logger.h"
#include "core/resources/executable_copies.h"
#include "core/resources/memory_download_store.h"
#include "core/resources/resource_manager_fixture.h"
#include "core/stdext/time.h"
#include "core/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testsupport::LogWatch;
using testsupport::permissionsOf;
using testsupport::readFile;
using testsupport::splitLines;
using testsupport::TempDir;
using testsupport::writeFile;
using testsupport::writeFileMakingParents;

// zlib's CRC-32 of the bytes as lower-case hexadecimal without leading zeros.
std::string zlibCrc(const std::string& bytes)
{
    // The inner call with a null buffer returns the checksum's starting value, which the outer
    // call carries over the bytes. An empty string gives "0".
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    char text[16];
    // %lx pads nothing, so a checksum of 0x00ab12cd becomes "ab12cd". At most eight digits and the
    // terminator go into the 16 characters.
    std::snprintf(text, sizeof text, "%lx", crc);
    return text;
}

// zlib's CRC-32 of a large file, fed to it in blocks.
std::string zlibCrcOfFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // The last, short block makes read() fail although bytes arrived, so gcount() decides whether
    // there is something left to add. A file of 2.5 MiB gives two full blocks, a failed read with
    // 524288 bytes, and then a failed read with 0 bytes that ends the loop.
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(block.data()), uInt(in.gcount()));
    char text[16];
    std::snprintf(text, sizeof text, "%lx", crc);
    return text;
}

// The digest sha256sum prints for the file.
std::string sha256sumOf(const fs::path& path)
{
    const auto output = testsupport::runProgram({"/usr/bin/sha256sum", "-b", path.string()});
    // The digest is 32 bytes written as 64 hexadecimal digits, and the file name after it is cut
    // off. The failure text can never equal a digest, so a comparison with it fails visibly.
    return output ? output->substr(0, 64) : "sha256sum failed";
}

// The mounted and downloaded files of an update, with the work directory in a
// temporary folder.
class ResourceUpdatesTest : public testsupport::ResourceManagerTest
{
protected:
    // The work and write directories are separate folders, so a file that turns up in m_work was
    // not put there merely because it is the write directory.
    void SetUp() override
    {
        ResourceManagerTest::SetUp();
        m_work = dir("work");
        // A fatal assertion inside a helper ends just that helper. This wrapper makes the failure
        // end SetUp too, so no later step runs without a work directory.
        ASSERT_NO_FATAL_FAILURE(discoverWorkDirIn(m_work));
        ASSERT_TRUE(g_resources.setWriteDir(dir("write").string()));
        // The executable tests build their ExecutableCopies from this path to recognise the names
        // of copies, so it must be known.
        ASSERT_FALSE(g_resources.getExecutablePath().empty());
    }

    // Tests fill this before they call updateFiles or updateExecutable. A third argument of false
    // to store() marks a download that did not come over https.
    MemoryDownloadStore m_downloads;
    fs::path m_work;
};

// Of the eight names, three lead to the two stored files that can be written, one is empty and
// four fail. The result is false, yet the good files are written all the same.
TEST_F(ResourceUpdatesTest, UpdateFilesWritesEveryFoundFileAndReportsTheOthers)
{
    // The explicit length keeps the leading zero byte, at which a plain C string would end. The
    // line break and the 0xff byte would show a conversion to text.
    const std::string binary("\0\x01\xff\r\n bytes", 11);
    m_downloads.store("a.txt", "new a");
    m_downloads.store("dir/b.bin", binary);
    m_downloads.store("../escape.txt", "out");
    writeFile(m_work / "a.txt", "old a");
    const std::string writeDir = g_resources.getWriteDir();
    const LogWatch log;

    // Neither "//abs.txt" nor "sub\\c.txt" is in the store, yet both are reported as leaving the
    // work directory and not as missing. The name is therefore judged before the download is
    // looked up. One leading slash is dropped first, which is why the message shows "/abs.txt".
    EXPECT_FALSE(g_resources.updateFiles(
        {"/a.txt", "a.txt", "dir/b.bin", "missing.txt", "", "../escape.txt", "//abs.txt", "sub\\c.txt"}));

    EXPECT_EQ(readFile(m_work / "a.txt"), "new a");
    EXPECT_EQ(readFile(m_work / "dir" / "b.bin"), binary);
    // This is where "../escape.txt" would land when followed from the work directory. The download
    // exists, so the refusal rests on the name alone.
    EXPECT_FALSE(fs::exists(m_temp.path() / "escape.txt"));
    EXPECT_EQ(log.count("Updating client, 8 files"), 1);
    EXPECT_EQ(log.count("Cannot find file: missing.txt in downloads"), 1);
    EXPECT_EQ(log.count("Cannot write file: ../escape.txt: the name leaves the work directory"), 1);
    EXPECT_EQ(log.count("Cannot write file: /abs.txt: the name leaves the work directory"), 1);
    EXPECT_EQ(log.count("Cannot write file: sub\\c.txt: the name leaves the work directory"), 1);
    EXPECT_EQ(log.count("Cannot"), 4) << "an empty name is skipped quietly";
    // The write directory is as it was, and the new files are found first.
    EXPECT_EQ(g_resources.getWriteDir(), writeDir);
    EXPECT_EQ(g_resources.getSearchPaths().front(), g_resources.getWorkDir());
    EXPECT_EQ(g_resources.readFileContents("/a.txt"), "new a");

    // The same file named twice, with and without the slash, counts as success when nothing else
    // is in the list.
    EXPECT_TRUE(g_resources.updateFiles({"/a.txt", "a.txt"}));
}

// Each case makes one call and expects one matching message. The two successful cases differ in
// the leading slash, which must not change the outcome.
TEST_F(ResourceUpdatesTest, UpdateExecutableWritesARunnableCopyOrReportsWhy)
{
    const std::string program = "#!/bin/sh\nexit 0\n";
    m_downloads.store("client-linux", program);
    const ExecutableCopies copies(g_resources.getExecutablePath());

    const struct
    {
        const char* name;
        bool result;
        const char* message;
    } cases[] = {
        {"ab", false, "Invalid executable name"},
        {"/missing", false, "Cannot find executable: missing in downloads"},
        {"/client-linux", true, "Updating binary file: "},
        {"client-linux", true, "Updating binary file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogWatch log;
        // Taken before the call, so that the time in the copy's name has to lie between this value
        // and the clock after it.
        const int64_t before = stdext::time();
        EXPECT_EQ(g_resources.updateExecutable(c.name), c.result);
        EXPECT_EQ(log.count(c.message), 1);
        if (!c.result)
            continue;
        // The only new entry is one copy, named for the second it was written in.
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(m_work)) {
            if (copies.isCopyName(entry.path().filename().string()))
                entries.push_back(entry.path());
        }
        ASSERT_EQ(entries.size(), 1u);
        const fs::path copy = entries.front();
        const std::string name = copy.filename().string();
        // The seconds follow the last dash. Searching from the end matters because the program's
        // own name may contain dashes: "my-app-1700000000" gives 1700000000.
        const int64_t seconds = std::stoll(name.substr(name.rfind('-') + 1));
        EXPECT_TRUE(seconds >= before && seconds <= stdext::time()) << name;
        EXPECT_EQ(readFile(copy), program);
        // The owner, the group and others must all have the execute bit, so the masked value has
        // to be 0111 in full and not just nonzero.
        EXPECT_EQ(permissionsOf(copy) & 0111, 0111) << std::oct << permissionsOf(copy);
        EXPECT_TRUE(testsupport::runProgram({copy.string()})) << "the copy runs";
        // The next successful case again expects a single copy in the folder, so this one has to
        // go.
        fs::remove(copy);
    }
}

// Both downloads are present and well named, so the missing https mark is the sole reason to
// refuse them. The old file must keep its text, which shows that the refusal comes before any
// write.
TEST_F(ResourceUpdatesTest, UpdatesRefuseDownloadsThatDidNotComeOverHttps)
{
    m_downloads.store("plain.txt", "from plain http", false);
    m_downloads.store("client-plain", "#!/bin/sh\nexit 0\n", false);
    writeFile(m_work / "plain.txt", "kept");
    const LogWatch log;
    EXPECT_FALSE(g_resources.updateFiles({"plain.txt"}));
    EXPECT_FALSE(g_resources.updateExecutable("client-plain"));
    EXPECT_EQ(readFile(m_work / "plain.txt"), "kept");
    EXPECT_EQ(log.count("Cannot update file: plain.txt: it was not downloaded over https"), 1);
    EXPECT_EQ(log.count("Cannot update the executable: client-plain was not downloaded over https"), 1);
}

TEST_F(ResourceUpdatesTest, UpdateExecutableThatCannotBeWrittenLeavesNothingBehind)
{
    m_downloads.store("client-linux", "#!/bin/sh\n");
    const ExecutableCopies copies(g_resources.getExecutablePath());
    // Directories stand where the copy would go for the next minute.
    const int64_t now = stdext::time();
    // The name of the copy depends on the second in which the call runs, which the test cannot
    // know. Blocking the 60 names from now to now + 59 covers a slow machine as well.
    for (int64_t second = now; second < now + 60; ++second)
        fs::create_directories(m_work / copies.copyName(second));
    const LogWatch log;

    EXPECT_FALSE(g_resources.updateExecutable("client-linux"));

    const std::string updating = "Updating binary file: ";
    const auto messages = log.messages();
    // The announced name tells which of the blocked seconds was used. It is needed to build the
    // exact error message expected below.
    const auto announced = std::find_if(messages.begin(), messages.end(),
                                        [&](const std::string& message) { return message.starts_with(updating); });
    ASSERT_NE(announced, messages.end());
    const std::string name = announced->substr(updating.size());
    EXPECT_TRUE(copies.isCopyName(name)) << name;
    EXPECT_EQ(log.count("Can't open " + name + " for writing: Is a directory"), 1);
    // A temporary file left after the failed write would have ".tmp-" in its name. The blocking
    // directories themselves do not.
    for (const auto& entry : fs::directory_iterator(m_work))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_EQ(g_resources.getSearchPaths().front(), g_resources.getWorkDir());
}

TEST_F(ResourceUpdatesTest, ChecksumsAgreeWithZlibAndSha256sum)
{
    // A text whose CRC-32 begins with a zero digit, to see that none is written.
    std::string shortCrc;
    // About one text in sixteen has a checksum of fewer than eight digits. The loop tries "text
    // 0", "text 1" and so on until it meets one, and the empty start value forces the first round.
    for (int i = 0; shortCrc.empty() || zlibCrc(shortCrc).size() == 8; ++i)
        shortCrc = "text " + std::to_string(i);
    // The space after \x10 also ends the escape: a "b" directly behind it would be read as another
    // hexadecimal digit.
    const std::string binary("\0\xff\x10 binary", 10);
    writeFileMakingParents(m_work / "short.txt", shortCrc);
    writeFileMakingParents(m_work / "sub" / "binary.bin", binary);
    writeFileMakingParents(m_work / "Letters.txt", "letters");

    EXPECT_LT(g_resources.fileChecksum("/short.txt").size(), 8u);
    EXPECT_EQ(g_resources.fileChecksum("/short.txt"), zlibCrc(shortCrc));
    EXPECT_EQ(g_resources.fileChecksum("/sub/binary.bin"), zlibCrc(binary));
    EXPECT_EQ(g_resources.fileChecksum("/Letters.txt"), zlibCrc("letters"));
    // The keys are resource paths with a leading slash, folders included, and they keep the
    // capital letter of "Letters.txt".
    const auto all = g_resources.filesChecksums();
    EXPECT_EQ(all.at("/short.txt"), zlibCrc(shortCrc));
    EXPECT_EQ(all.at("/sub/binary.bin"), zlibCrc(binary));
    EXPECT_EQ(all.at("/Letters.txt"), zlibCrc("letters"));

    EXPECT_EQ(g_resources.fileSha256("/sub/binary.bin"), sha256sumOf(m_work / "sub" / "binary.bin"));
    // This call takes a path relative to the work directory, without the slash that fileSha256 is
    // given, and must reach the same file.
    EXPECT_EQ(g_resources.fileSha256InWorkDir("sub/binary.bin"), sha256sumOf(m_work / "sub" / "binary.bin"));
    EXPECT_EQ(g_resources.fileSha256InWorkDir("short.txt"), sha256sumOf(m_work / "short.txt"));

    EXPECT_EQ(g_resources.selfChecksum(), zlibCrcOfFile(g_resources.getExecutablePath()));
    EXPECT_EQ(g_resources.selfChecksum(), g_resources.selfChecksum());
}

TEST_F(ResourceUpdatesTest, FileChecksumIsKeptOnceFoundAndTriedAgainUntilThen)
{
    // Named after the test's own folder: what is kept is kept for the process.
    const std::string name = m_temp.path().filename().string() + ".txt";
    const std::string path = "/" + name;
    // The file does not exist yet. If this empty answer were kept, the next call would return it
    // instead of the checksum of "first".
    EXPECT_EQ(g_resources.fileChecksum(path), "");
    writeFile(m_work / name, "first");
    EXPECT_EQ(g_resources.fileChecksum(path), zlibCrc("first"));
    writeFile(m_work / name, "second");
    EXPECT_EQ(g_resources.fileChecksum(path), zlibCrc("first")) << "kept for the run";
    // filesChecksums reads the present contents, so after the second write the two calls disagree
    // about the same path.
    EXPECT_EQ(g_resources.filesChecksums().at(path), zlibCrc("second")) << "never kept";
}

TEST_F(ResourceUpdatesTest, Sha256OfWhatCannotBeReadIsEmpty)
{
    fs::create_directories(m_work / "folder");
    // The file really exists, so the empty result for "../outside.txt" comes from the rule about
    // paths and not from a missing file.
    writeFile(m_temp.path() / "outside.txt", "outside");
    const LogWatch log;
    EXPECT_EQ(g_resources.fileSha256("/missing.txt"), "");
    EXPECT_EQ(g_resources.fileSha256InWorkDir("missing.txt"), "");
    EXPECT_EQ(g_resources.fileSha256InWorkDir("folder"), "");
    EXPECT_EQ(g_resources.fileSha256InWorkDir("../outside.txt"), "");
    EXPECT_EQ(log.count("Unable to read workdir file '../outside.txt' for SHA-256: not a path inside the work "
                        "directory"),
              1);
}

// The launcher, run by a copy of a probe program in a folder of its own, with
// stand-in copies that write down how they were started.
class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_folder);
        fs::create_directories(m_out);
    }

    // A copy that writes its own path and its arguments, one per line, to a
    // marker file named after it.
    void addCopy(const std::string& name, int age, mode_t mode = 0755, std::string body = {})
    {
        const fs::path marker = m_out / (name + ".started");
        // The script writes to a ".partial" file and renames it when done. waitForStart looks just
        // for the final name, so it cannot read a half-written list of arguments.
        if (body.empty())
            body = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + marker.string() + ".partial' && mv '" +
                   marker.string() + ".partial' '" + marker.string() + "'\n";
        writeFile(m_folder / name, body);
        ::chmod((m_folder / name).c_str(), mode);
        // The age is set last because writing the file would reset its time.
        setAge(name, age);
    }

    // The probe is always called "app", so copies are named "app-" and a number. copy_file throws
    // when the target exists, so call this once in a test.
    void addProbe(int age)
    {
        fs::copy_file(LAUNCHER_PROBE, m_folder / "app");
        setAge("app", age);
    }

    // The probe's answer: "started" or "stays".
    std::string runProbe(const std::vector<std::string>& extra)
    {
        // The probe's first argument is the file for its answer. It is passed on to a started copy
        // too, which is why it appears among that copy's arguments.
        std::vector<std::string> args = {(m_folder / "app").string(), (m_out / "answer").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_TRUE(testsupport::runProgram(args));
        return readFile(m_out / "answer");
    }

    // The lines a started copy wrote, waiting for them as long as it takes a
    // loaded machine to start a shell; nothing when it never wrote them.
    std::optional<std::vector<std::string>> waitForStart(const std::string& name)
    {
        const fs::path marker = m_out / (name + ".started");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A second look after the loop accepts a marker that appeared just as the time ran out.
        if (!fs::exists(marker))
            return std::nullopt;
        return splitLines(readFile(marker));
    }

    std::set<std::string> namesInFolder() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Declared before the two paths because they are built from it, and members are initialised in
    // the order of declaration.
    TempDir m_temp{"corvanth-launcher"};
    const fs::path m_folder = m_temp / "bin";
    const fs::path m_out = m_temp / "out";

private:
    void setAge(const std::string& name, int age)
    {
        fs::last_write_time(m_folder / name, m_moment - std::chrono::seconds(age));
    }

    // One moment shared by all files of a test makes ages exact: two files of age 50 get identical
    // times. It lies an hour back, so every age used here is in the past.
    const fs::file_time_type m_moment = fs::file_time_type::clock::now() - std::chrono::hours(1);
};

// The probe has age 300, so the copy of age 100 wins over it and over the one of age 200. The file
// of age 50 lacks the execute bit and is passed over. "app-old" has no number and "client-old"
// belongs to another name, so neither is started nor removed, old as they are.
TEST_F(LauncherTest, StartsTheNewestCopyWithTheSameArgumentsThenRemovesTheOlderOnes)
{
    addProbe(300);
    addCopy("app-1700000000", 100);
    addCopy("app-1600000000", 200);
    addCopy("app-1800000000", 50, 0644); // newest, but cannot run
    addCopy("app-old", 400);
    addCopy("client-old", 500);

    EXPECT_EQ(runProbe({"--user-dir=/tmp/x", "two words"}), "started\n");
    // The probe can answer "started" before the new process has written its marker, so the test
    // has to wait for it.
    const auto started = waitForStart("app-1700000000");
    ASSERT_TRUE(started);
    // The copy gets the options, not the old program's path as one of them.
    EXPECT_THAT(*started, ElementsAre((m_folder / "app-1700000000").string(), (m_out / "answer").string(),
                                      "--user-dir=/tmp/x", "two words"));
    EXPECT_EQ(namesInFolder(),
              (std::set<std::string>{"app", "app-1700000000", "app-1800000000", "app-old", "client-old"}));
    EXPECT_FALSE(fs::exists(m_out / "app-1600000000.started"));
}

// With equal times the running file wins and the tied copy is removed along with the older one.
// "app-x" is newer than all, but its ending is not a number, so it neither starts nor disappears.
TEST_F(LauncherTest, TheNewestRunningFileStaysAndRemovesTheOlderCopies)
{
    addProbe(50);
    addCopy("app-1", 50); // a tie
    addCopy("app-2", 100);
    addCopy("app-x", 10);

    EXPECT_EQ(runProbe({}), "stays\n");
    EXPECT_EQ(namesInFolder(), (std::set<std::string>{"app", "app-x"}));
}

TEST_F(LauncherTest, ACopyThatCannotStartLeavesEveryFileInPlace)
{
    addProbe(300);
    // The execute bit makes this file a candidate, but its text is neither a binary nor a script
    // with an interpreter line, so starting it fails.
    addCopy("app-2", 100, 0755, "not a program\n");
    // This copy is newer than the probe and would be the next choice. After the failed start it is
    // neither tried nor removed.
    addCopy("app-1", 200);

    EXPECT_EQ(runProbe({}), "stays\n");
    EXPECT_EQ(namesInFolder(), (std::set<std::string>{"app", "app-1", "app-2"}));
    EXPECT_FALSE(fs::exists(m_out / "app-1.started"));
}

} // namespace
