/*
 * Checks the POSIX file helpers against the real system: the owning descriptor, the write of a
 * whole buffer and the atomic replacement of a file. Errors come back as a code that tests false
 * on success, which is why successes read EXPECT_FALSE. The atomic write tests fill a temporary
 * directory, run the write, and then compare the directory's listing with the expected names, so a
 * leftover temporary or a wrongly removed neighbour shows up.
 */
#include "core/base/posix_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;
using testsupport::permissionsOf;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// F_GETFD merely reads the descriptor's flags, so asking changes nothing. The answer is about the
// number: once closed, it may be handed out again by the next open.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// The names in a directory, without the ones given.
std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    // Directory iteration follows no particular order and leaves out "." and "..", so callers
    // compare the names without regard to order.
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Makes a file look as if it was last written long before any live writer began.
void makeStale(const fs::path& path)
{
    // One minute beyond the limit keeps the file clear of the boundary, and time spent in the test
    // only makes it older.
    fs::last_write_time(path, fs::file_time_type::clock::now() - posix::kStaleTemporaryAge - std::chrono::minutes(1));
}

// What a new file created with mode 0644 gets under this process's umask.
mode_t newFileMode(const fs::path& dir)
{
    // The kernel takes the umask's bits out of the requested mode: with 022 the file gets 0644,
    // with 077 it gets 0600. The probe is removed again so that it does not turn up in a later
    // listing.
    const fs::path probe = dir / "probe";
    ::close(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    const mode_t mode = permissionsOf(probe);
    fs::remove(probe);
    return mode;
}

} // namespace

TEST(PosixFileDescriptorTest, OwnsOneDescriptorAndClosesItOnce)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // The plain numbers are kept aside because the test asks the system about them after the
    // owning objects have let go.
    const int readEnd = fds[0], writeEnd = fds[1];
    {
        posix::FileDescriptor reader(readEnd);
        posix::FileDescriptor moved(std::move(reader));
        // A moved-from object must own nothing; if it kept the number, its destructor would close
        // it a second time, perhaps when it already belongs to another file.
        EXPECT_FALSE(reader);
        EXPECT_EQ(moved.get(), readEnd);
        posix::FileDescriptor writer(writeEnd);
        // Taking another descriptor closes the one held.
        writer = std::move(moved);
        EXPECT_FALSE(isOpen(writeEnd));
        EXPECT_TRUE(isOpen(readEnd));
        EXPECT_FALSE(writer.close());
        EXPECT_FALSE(isOpen(readEnd));
        EXPECT_FALSE(writer);
        EXPECT_FALSE(writer.close()) << "closing nothing is no error";
    }
    // After release() the temporary's destructor must leave the descriptor open, and closing it is
    // the caller's job.
    const int released = posix::FileDescriptor(::dup(STDERR_FILENO)).release();
    EXPECT_TRUE(isOpen(released));
    ::close(released);
}

TEST(PosixWriteAllTest, WritesEverythingOrReportsWhy)
{
    // More than a pipe holds: the writer waits for the reader to make room.
    const std::string bytes(1 << 20, 'x');
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix::FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    std::string received;
    // The reader has to run beside the writer: with nobody draining the pipe, the write would
    // block for good.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;)
            received.append(buffer, size_t(got));
    });
    EXPECT_FALSE(posix::writeAll(writeEnd.get(), bytes));
    // The reader sees the end of the data only when the last write end is closed; without this the
    // join would never return.
    writeEnd.reset();
    reader.join();
    EXPECT_EQ(received, bytes);

    // Linux's /dev/full opens normally but refuses each write for lack of space, which reaches the
    // error path without filling a disk.
    const posix::FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    EXPECT_EQ(posix::writeAll(full.get(), "x"), std::errc::no_space_on_device);
    EXPECT_EQ(posix::writeAll(-1, "x"), std::errc::bad_file_descriptor);
}

TEST(PosixAtomicWriteTest, ReplacesWholeKeepingPermissionsOrChangesNothing)
{
    const TempDir dir("corvanth-posix-file");
    writeFile(dir / "private.txt", "old private");
    // 0600 here and 0750 below differ from what a new file gets under a umask of 022, so they show
    // that a replacement takes over the old file's mode.
    fs::permissions(dir / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
    writeFile(dir / "kept.txt", "kept");
    writeFile(dir / "group-runnable", "old program");
    ::chmod((dir / "group-runnable").c_str(), 0750);
    fs::create_directories(dir / "folder" / "inside");
    const mode_t newMode = newFileMode(dir.path());

    // An error of std::errc{} means success, and then mode is compared; otherwise step is compared
    // and mode is unused. For the new executable each read bit is shifted two places down to its
    // run bit: with 0644, 0444 >> 2 = 0111, which gives 0755.
    const struct
    {
        const char* what;
        std::string name;
        posix::AtomicWriteOptions options;
        std::errc error; // std::errc{} for success
        posix::FileWriteStep step;
        mode_t mode;
    } cases[] = {
        {"new file", "new.txt", {}, {}, {}, newMode},
        // Whoever may read an executable may run it.
        {"new executable", "program", {.executable = true}, {}, {}, mode_t(newMode | (newMode & 0444) >> 2)},
        {"replaced executable", "group-runnable", {.executable = true}, {}, {}, 0750},
        {"owner-only executable", "own-program", {.ownerOnly = true, .executable = true}, {}, {}, 0700},
        {"replaced private file", "private.txt", {}, {}, {}, 0600},
        {"owner-only new file", "secret.key", {.ownerOnly = true, .createOnly = true}, {}, {}, 0600},
        {"create-only over a file",
         "kept.txt",
         {.createOnly = true},
         std::errc::file_exists,
         posix::FileWriteStep::Publish,
         0},
        {"directory in the way", "folder", {}, std::errc::is_a_directory, posix::FileWriteStep::Publish, 0},
        {"missing directory",
         "missing/x.txt",
         {},
         std::errc::no_such_file_or_directory,
         posix::FileWriteStep::Create,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        posix::FileWriteStep step = posix::FileWriteStep::Create;
        // The null byte inside shows that content goes by length: 3 + 1 + 5 = 9 bytes, where a C
        // string would end after "new".
        const auto error = posix::writeFileAtomically(dir / c.name, std::string("new\0bytes", 9), c.options, &step);
        if (c.error != std::errc{}) {
            EXPECT_EQ(error, c.error) << error.message();
            EXPECT_EQ(step, c.step);
            continue;
        }
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(readFile(dir / c.name), std::string("new\0bytes", 9));
        EXPECT_EQ(permissionsOf(dir / c.name), c.mode);
    }
    // The failed cases must have left the existing file and the folder's content as they were.
    EXPECT_EQ(readFile(dir / "kept.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_THAT(namesIn(dir.path()), UnorderedElementsAreArray({"new.txt", "private.txt", "secret.key", "kept.txt",
                                                                "folder", "program", "group-runnable", "own-program"}))
        << "no temporary stays behind";
}

TEST(PosixAtomicWriteTest, RemovesOnlyStaleTemporariesOfItsOwnTarget)
{
    const TempDir dir("corvanth-posix-file");
    const std::string target = "save.cvml";
    // Removal takes both a name of one of the target's temporary forms and an age beyond the
    // limit. "Ab3xZ9", six letters and digits, goes; "Ab3xZ", with five, stays; "Qw7er2" has the
    // right form but is fresh, so it stays too.
    const struct
    {
        std::string name;
        bool stale;
        bool removed;
    } files[] = {
        {target + ".tmp-Ab3xZ9", true, true},
        {target + ".tmp-" + std::to_string(::getpid()) + "-1", true, true},
        {target + ".tmp-1-22", true, true},
        {target + ".pending-1712345678901234", true, true},
        // A live writer's, in this process or another.
        {target + ".tmp-Qw7er2", false, false},
        // Not of the pattern, or another target's.
        {target + ".tmp-Ab3xZ", true, false},
        {target + ".tmp-Ab3x_9", true, false},
        {target + ".tmp-12-", true, false},
        {target + ".tmp--12", true, false},
        {target + ".pending-", true, false},
        {target + ".bak", true, false},
        {"other.cvml.tmp-Ab3xZ9", true, false},
        {"x" + target + ".tmp-Ab3xZ9", true, false},
    };
    std::vector<std::string> expected = {target};
    for (const auto& file : files) {
        // Writing sets the time to now, so the ageing has to come after it.
        writeFile(dir / file.name, "left");
        if (file.stale)
            makeStale(dir / file.name);
        if (!file.removed)
            expected.push_back(file.name);
    }
    // A directory of a temporary's name is no temporary.
    fs::create_directory(dir / (target + ".tmp-Dir123"));
    // The name has the right form and the age is beyond the limit, so its being a directory is all
    // that keeps it.
    makeStale(dir / (target + ".tmp-Dir123"));
    expected.push_back(target + ".tmp-Dir123");

    // The cleaning is part of an ordinary write; nothing else is called for it.
    EXPECT_FALSE(posix::writeFileAtomically(dir / target, "saved"));
    EXPECT_EQ(readFile(dir / target), "saved");
    EXPECT_THAT(namesIn(dir.path()), UnorderedElementsAreArray(expected));
}
