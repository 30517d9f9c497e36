/*
 * Checks Platform against the real system: child processes, files, /proc entries and windows on a
 * display. Spawned helper programs leave visible traces, such as a file holding the arguments they
 * received, and the tests wait for that trace with waitUntil() before they check it.
 * childProcesses() reads this process's children from /proc, both those still running and zombies
 * not yet reaped. The open command of g_platform and the set of children outlast a single test, so
 * tests restore the command and either wait for earlier children to go or tell them apart by
 * process id.
 */
#include "core/app/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "core/test_support.h"

namespace {

namespace fs = std::filesystem;

// Children are watched, never timed: the bound only keeps a broken run from hanging.
bool waitUntil(const std::function<bool()>& condition)
{
    // The steady clock is not moved by changes of the system time. The condition is tried before
    // any sleep, so one that already holds returns at once; otherwise it is tried about every 10
    // ms until 20 s have passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

using testsupport::readFile;
using testsupport::writeFile;

// Streamed rather than read with the shared helper: many /proc entries are
// not processes, and reading their "stat" (a directory, or gone) must give
// nothing instead of throwing.
std::string procStat(const fs::path& entry)
{
    std::ifstream in(entry / "stat", std::ios::binary);
    std::ostringstream text;
    // A stream that could not be opened or read leaves an error state here, not an exception, and
    // the result is an empty string. childProcesses() skips such an entry because it finds no
    // bracket.
    text << in.rdbuf();
    return text.str();
}

// This process's children that run the named program, with their state
// letter ('Z' for a zombie), as the kernel reports them.
std::map<pid_t, char> childProcesses(std::string_view program)
{
    std::map<pid_t, char> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string stat = procStat(entry.path());
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (!(rest >> state >> parent) || parent != getpid())
            continue;
        // The kernel keeps at most 15 characters of a program's name here, so a longer name would
        // never match. stoi() reads the process id and stops at the blank before the bracket.
        if (stat.substr(open + 1, close - open - 1) == program)
            children[std::stoi(stat.substr(0, open))] = state;
    }
    return children;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    // The last line gets a newline too, and an empty string gives an empty line: {"a", ""} becomes
    // "a\n\n". This is the form in which argv_writer is expected to leave its arguments.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class PlatformProcessTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_directory.path().empty()); }

    fs::path file(std::string_view name) const { return m_directory.path() / name; }

    testsupport::TempDir m_directory{"corvanth-platform"};
};

TEST_F(PlatformProcessTest, ChildReceivesEachArgumentExactly)
{
    const fs::path output = file("arguments");
    const fs::path injected = file("injected");
    // The entries break in different ways if a shell or a quoting step comes between: blanks
    // split, quotes and trailing backslashes shift, "*" and "~" expand, "" vanishes. The three
    // touch commands would create the injected file, whose absence is checked at the end.
    const std::vector<std::string> args = {
        "two words",
        "say \"hi\" \"",
        "C:\\games\\client\\",
        "\\\\\"",
        "$(touch " + injected.string() + ")",
        "`touch " + injected.string() + "`",
        "a; touch " + injected.string(),
        "*",
        "~",
        "-n",
        "",
        "na\xC3\xAFve \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC",
    };
    std::vector<std::string> argv = {output.string()};
    argv.insert(argv.end(), args.begin(), args.end());

    ASSERT_TRUE(g_platform.spawnProcess(ARGV_WRITER, argv));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(output); }));
    EXPECT_EQ(readFile(output), joinLines(args));
    EXPECT_FALSE(fs::exists(injected));
}

TEST_F(PlatformProcessTest, RefusesWhatCannotBeStarted)
{
    const fs::path notExecutable = file("plain.txt");
    writeFile(notExecutable, "#!/bin/sh\ntouch ran\n");
    const fs::path ran = file("ran");

    const struct
    {
        std::string path;
        const char* why;
    } cases[] = {
        {file("missing").string(), "missing program"},
        {m_directory.path().string(), "a directory"},
        {notExecutable.string(), "a file that may not be run"},
        {"", "no path"},
        // Only the path given runs: no search path lookup.
        {"sh", "a bare name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // With "sh", these arguments would create the file if a search path were used, so the
        // check after the loop also catches a start that was reported as a failure.
        EXPECT_FALSE(g_platform.spawnProcess(c.path, {"-c", "touch " + ran.string()}));
    }
    EXPECT_FALSE(fs::exists(ran));
}

TEST_F(PlatformProcessTest, LeavesNoZombies)
{
    // Earlier children of this process must be gone first so that only ours count.
    ASSERT_TRUE(waitUntil([] {
        g_platform.reapChildren();
        return childProcesses("argv_writer").empty();
    }));

    const std::vector<fs::path> outputs = {file("one"), file("two"), file("three")};
    for (const fs::path& output : outputs)
        ASSERT_TRUE(g_platform.spawnProcess(ARGV_WRITER, {output.string(), "x"}));
    // Every child has run and ended. A child that ended before the next spawn
    // was already reaped by it, so fewer than three may be left waiting.
    ASSERT_TRUE(waitUntil([&] {
        const auto children = childProcesses("argv_writer");
        // The files are checked as well as the states, because all_of is true for an empty list:
        // children not started yet or already reaped would pass on their own.
        return std::all_of(outputs.begin(), outputs.end(), [](const fs::path& output) { return fs::exists(output); }) &&
               std::all_of(children.begin(), children.end(), [](const auto& child) { return child.second == 'Z'; });
    }));

    g_platform.reapChildren();
    EXPECT_TRUE(childProcesses("argv_writer").empty());
}

TEST_F(PlatformProcessTest, FindsNoWindowWithoutDisplay)
{
    const char* previous = std::getenv("DISPLAY");
    // Copied at once, because setenv() may invalidate the pointer from getenv(). An empty optional
    // records that DISPLAY was not set, which is different from being set to an empty text.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("DISPLAY", ":65000", 1);

    Platform platform;
    EXPECT_FALSE(platform.isProcessRunning("anything"));
    EXPECT_FALSE(platform.killProcess("anything"));

    if (saved)
        setenv("DISPLAY", saved->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// The open command is pointed at argv_writer, which records what it was given.
class PlatformOpenTest : public PlatformProcessTest
{
protected:
    void SetUp() override
    {
        PlatformProcessTest::SetUp();
        m_savedCommand = g_platform.openCommand();
    }
    void TearDown() override { g_platform.setOpenCommand(m_savedCommand); }

    // The opener gets the output path as its fixed first argument and the target after it, so the
    // file ends up holding the target alone.
    void recordOpensIn(const fs::path& output) { g_platform.setOpenCommand({ARGV_WRITER, output.string()}); }

    // Whatever runs the opener has to keep the exact text as one argument.
    void expectOpened(const fs::path& output, const std::string& target)
    {
        ASSERT_TRUE(waitUntil([&] { return fs::exists(output); }));
        EXPECT_EQ(readFile(output), target + "\n");
    }

    std::vector<std::string> m_savedCommand;
};

TEST_F(PlatformOpenTest, OpensOnlyWebAddresses)
{
    const struct
    {
        std::string url;
        std::optional<std::string> opened;
    } cases[] = {
        {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        {"HTTPS://EXAMPLE.COM/x", "HTTPS://EXAMPLE.COM/x"},
        {"http://example.com:8080/", "http://example.com:8080/"},
        {"example.com", "http://example.com"},
        {"example.com:8080/path", "http://example.com:8080/path"},
        {"https://\xE4\xBE\x8B.jp/\xE3\x83\x91", "https://\xE4\xBE\x8B.jp/\xE3\x83\x91"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"javascript:alert('https://example.com')", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"xhttps://example.com", std::nullopt},
        {"see https://example.com", std::nullopt},
        {" https://x", std::nullopt},
        {"https://x\n", std::nullopt},
        {"https://x\t/", std::nullopt},
        {"https://x/\x7F", std::nullopt},
        {"https://", std::nullopt},
        {"", std::nullopt},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("url: " + c.url);
        const fs::path output = file("opened-" + std::to_string(index++));
        recordOpensIn(output);
        // Openers from earlier cases may still be listed, running or as zombies, so a refused
        // address is judged by new process ids rather than by an empty list.
        const auto before = childProcesses("argv_writer");
        EXPECT_EQ(g_platform.openUrl(c.url, true), c.opened.has_value());
        if (c.opened) {
            expectOpened(output, *c.opened);
        } else {
            for (const auto& child : childProcesses("argv_writer"))
                EXPECT_TRUE(before.contains(child.first)) << "an opener was started";
        }
    }
}

TEST_F(PlatformOpenTest, OpensOnlyExistingDirectories)
{
    const fs::path blankName = file("saved games");
    fs::create_directory(blankName);
    const fs::path regular = file("notes.txt");
    writeFile(regular, "x");

    // The last path contains a zero byte. Read as a C string it would end at the existing
    // directory and be opened, so it has to be judged by its full length. The name with a blank
    // checks that the path stays one argument.
    const struct
    {
        std::string path;
        bool opened;
    } cases[] = {
        {blankName.string(), true},
        {regular.string(), false},
        {file("missing").string(), false},
        {"", false},
        {m_directory.path().string() + std::string(1, '\0') + "x", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("path: " + c.path);
        const fs::path output = file("opened-" + std::to_string(index++));
        recordOpensIn(output);
        EXPECT_EQ(g_platform.openDir(c.path, true), c.opened);
        if (c.opened)
            expectOpened(output, c.path);
    }
}

TEST_F(PlatformOpenTest, DeferredOpenRunsOnceFromTheLogicDispatcher)
{
    // An empty list is the evidence for "not started yet" further down, so children of earlier
    // tests have to be gone first.
    ASSERT_TRUE(waitUntil([] {
        g_platform.reapChildren();
        return childProcesses("argv_writer").empty();
    }));
    const fs::path output = file("opened");
    recordOpensIn(output);
    {
        stdext::ManualTimeSource time(1'000'000);
        stdext::ScopedTimeSource scopedTime(time);
        // The clock is updated between moving the time and polling, so that the poll works with
        // the new time. No step here waits for real time to pass.
        const auto advanceAndPoll = [&](int millis) {
            time.advanceMillis(millis);
            g_clock.update();
            g_dispatcher.poll();
        };
        g_clock.update();

        EXPECT_TRUE(g_platform.openUrl("example.com/later"));
        EXPECT_FALSE(g_platform.openUrl("file:///etc/passwd"));
        EXPECT_FALSE(g_platform.openDir(file("missing").string()));
        // The delay is 50 ms: 49 must start nothing, and the one more below must start the opener.
        advanceAndPoll(49);
        EXPECT_TRUE(childProcesses("argv_writer").empty()) << "started before its time";

        advanceAndPoll(1);
        const auto started = childProcesses("argv_writer");
        EXPECT_EQ(started.size(), 1u);

        advanceAndPoll(1000);
        for (const auto& child : childProcesses("argv_writer"))
            EXPECT_TRUE(started.contains(child.first)) << "started again";
    }
    // The manual time source is gone once the block ends; this update replaces the manual time
    // that g_clock read last.
    g_clock.update();
    expectOpened(output, "http://example.com/later");
}

class PlatformFileTest : public PlatformProcessTest
{
};

TEST_F(PlatformFileTest, ExistsOnlyForFiles)
{
    writeFile(file("a.txt"), "a");
    fs::create_directory(file("dir"));
    EXPECT_TRUE(g_platform.fileExists(file("a.txt").string()));
    EXPECT_FALSE(g_platform.fileExists(file("dir").string()));
    EXPECT_FALSE(g_platform.fileExists(file("missing").string()));
    EXPECT_FALSE(g_platform.fileExists(""));
}

TEST_F(PlatformFileTest, ModificationTimeCountsTicksSince1601)
{
    const fs::path path = file("stamped");
    writeFile(path, "x");
    // Ticks are 100 ns long. 1970 lies 11644473600 s after 1601, which gives 116444736000000000
    // for time 0. The second case adds 1609459200 s as 16094592000000000 and 123456789 ns as
    // 1234567, dropping the last 89 ns. The third shows that times before 1970 count down from
    // there.
    const struct
    {
        timespec time;
        int64_t ticks;
    } cases[] = {
        {{0, 0}, 116444736000000000},
        {{1609459200, 123456789}, 132539328001234567}, // 2021-01-01 00:00:00.1234567
        {{-1, 0}, 116444735990000000},                 // a second before 1970
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        const timespec times[2] = {c.time, c.time};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_EQ(g_platform.getFileModificationTime(path.string()), c.ticks);
    }
    EXPECT_EQ(g_platform.getFileModificationTime(file("missing").string()), 0);
}

TEST_F(PlatformFileTest, CopyOverwritesAndRemoveDeletesFilesOnly)
{
    const fs::path from = file("from");
    const fs::path to = file("to");
    writeFile(from, "new contents");
    writeFile(to, "old contents that were longer");
    fs::create_directory(file("dir"));

    EXPECT_TRUE(g_platform.copyFile(from.string(), to.string()));
    EXPECT_EQ(readFile(to), "new contents");
    EXPECT_FALSE(g_platform.copyFile(file("missing").string(), file("copy").string()));
    EXPECT_FALSE(g_platform.copyFile(from.string(), file("no-dir/copy").string()));
    EXPECT_FALSE(fs::exists(file("copy")));

    EXPECT_TRUE(g_platform.removeFile(to.string()));
    EXPECT_FALSE(fs::exists(to));
    EXPECT_FALSE(g_platform.removeFile(to.string()));
    // The directory is empty, so a plain remove() from the C library would delete it; removeFile()
    // has to refuse it.
    EXPECT_FALSE(g_platform.removeFile(file("dir").string()));
    EXPECT_TRUE(fs::is_directory(file("dir")));
}

TEST_F(PlatformFileTest, DirectoriesEndInOneSlash)
{
    const std::string temp = g_platform.getTempPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_NE(temp.substr(temp.size() - 2), "//");
    EXPECT_TRUE(fs::is_directory(temp));

    const std::string current = g_platform.getCurrentDir();
    EXPECT_EQ(current, fs::current_path().string() + "/");
}

TEST(PlatformSystemTest, ReportsMachineFigures)
{
    const std::string cpuInfo = readFile("/proc/cpuinfo");
    const std::string cpu = g_platform.getCPUName();
    // On some processors cpuinfo has no such line, and then just the absence of a newline is
    // checked. Matching from ": " to the line end shows that the name is neither cut short at the
    // end nor padded.
    if (cpuInfo.find("model name") != std::string::npos) {
        EXPECT_FALSE(cpu.empty());
        EXPECT_NE(cpuInfo.find(": " + cpu + "\n"), std::string::npos) << cpu;
    }
    EXPECT_EQ(cpu.find('\n'), std::string::npos);

    // The kernel's own count, in kibibytes.
    std::istringstream memInfo(readFile("/proc/meminfo"));
    std::string label;
    double totalKib = 0;
    memInfo >> label >> totalKib;
    ASSERT_EQ(label, "MemTotal:");
    EXPECT_NEAR(g_platform.getTotalSystemMemory(), totalKib * 1024, totalKib * 1024 * 0.01);

    const double before = g_platform.getMemoryUsage();
    EXPECT_GT(before, 0);
    constexpr size_t blockSize = 64 << 20;
    // Filling with 1 writes to each page, so the 64 MiB become resident memory. Half of that, 32
    // MiB, is enough to pass, which leaves room for pages released elsewhere. Reading the block at
    // the end keeps it in use until the measurements are done.
    std::vector<char> block(blockSize, 1);
    EXPECT_GE(g_platform.getMemoryUsage() - before, blockSize / 2.0);
    EXPECT_LT(g_platform.getMemoryUsage(), g_platform.getTotalSystemMemory());
    EXPECT_EQ(block[blockSize - 1], 1);

    EXPECT_EQ(g_platform.getOSName(), "Linux");
    EXPECT_EQ(g_platform.getProcessId(), getpid());
}

TEST(PlatformDeviceTest, ShortNamesFollowTheTables)
{
    const Platform platform;
    // Value 0 has a name of its own, desktop or linux, while values without one, such as 7 and 6
    // below, give an empty string.
    EXPECT_EQ(platform.getDeviceShortName(DeviceType(0)), "desktop");
    EXPECT_EQ(platform.getDeviceShortName(DeviceMobile), "mobile");
    EXPECT_EQ(platform.getDeviceShortName(DeviceConsole), "console");
    EXPECT_EQ(platform.getDeviceShortName(DeviceBrowser), "");
    EXPECT_EQ(platform.getDeviceShortName(DeviceType(7)), "");
    EXPECT_EQ(platform.getOsShortName(OperatingSystem(0)), "linux");
    EXPECT_EQ(platform.getOsShortName(OsWindows), "windows");
    EXPECT_EQ(platform.getOsShortName(OperatingSystem(6)), "");

    // Both lookups are tried with each name: a name of one kind is unknown to the other. Case
    // counts, so "Windows" is unknown, and "browser" is too, in line with its empty short name
    // above.
    const struct
    {
        const char* name;
        int32_t os;
        int32_t device;
    } names[] = {
        {"windows", OsWindows, DeviceUnknown}, {"Windows", OsUnknown, DeviceUnknown},
        {"linux", OsLinux, DeviceUnknown},     {"ios", OsIOS, DeviceUnknown},
        {"desktop", OsUnknown, DeviceDesktop}, {"mobile", OsUnknown, DeviceMobile},
        {"browser", OsUnknown, DeviceUnknown}, {"", OsUnknown, DeviceUnknown},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(Platform::getOsByName(n.name), n.os);
        EXPECT_EQ(Platform::getDeviceTypeByName(n.name), n.device);
    }
}

TEST(PlatformDeviceTest, InitSetsTheDesktopProfileAndKeepsArguments)
{
    Platform platform;
    platform.setDevice({DeviceMobile, OsAndroid});
    EXPECT_TRUE(platform.isMobile());
    EXPECT_EQ(platform.getDeviceShortName(), "mobile");

    std::vector<std::string> args = {"/opt/client", "a b", "na\xC3\xAFve", ""};
    const std::vector<std::string> given = args;
    platform.init(args);
    EXPECT_EQ(args, given);
    EXPECT_EQ(platform.getDevice(), (Device{DeviceDesktop, OsLinux}));
    EXPECT_TRUE(platform.isDesktop());
    EXPECT_EQ(platform.traceback("x", 5, 0), "\nat:\n\t[C++]: x");
}

// Stand-in programs with one window each, started through a Platform so that
// it may end them; any left over are ended at the end of the test.
class PlatformWindowDisplayTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Waiting after the kill removes the zombie. Left behind, it would still be listed by
        // childProcesses() in the next test, and EndsOnlyProgramsItStarted expects exactly one
        // child.
        for (const auto& child : childProcesses("class_window")) {
            kill(child.first, SIGKILL);
            waitpid(child.first, nullptr, 0);
        }
    }

    // Names no other test program on the same display uses.
    static std::string uniqueName(std::string_view what)
    {
        static int counter = 0;
        return "platform-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + std::string(what);
    }

    // Starts a window of that class and waits until it can be found.
    static void showWindow(Platform& owner, const char* mode, const std::string& instance,
                           const std::string& windowClass)
    {
        ASSERT_TRUE(owner.spawnProcess(CLASS_WINDOW, {mode, instance, windowClass}));
        ASSERT_TRUE(waitUntil([&] { return owner.isProcessRunning(windowClass); })) << "no window appeared";
    }
};

TEST_F(PlatformWindowDisplayTest, FindsAndEndsProgramsByWindowClassOrInstance)
{
    // A window straight under the root, and one inside a frame as window
    // managers put them.
    for (const char* mode : {"plain", "framed"}) {
        SCOPED_TRACE(mode);
        Platform platform;
        const std::string instance = uniqueName("instance");
        const std::string windowClass = uniqueName("Class");
        showWindow(platform, mode, instance, windowClass);

        EXPECT_TRUE(platform.isProcessRunning(instance));
        // Names must match whole: a class short of its last character, an unused name, the shared
        // beginning and an empty string must find nothing.
        for (const std::string& other : {windowClass.substr(0, windowClass.size() - 1), uniqueName("Class"),
                                         std::string("platform-test"), std::string()})
            EXPECT_FALSE(platform.isProcessRunning(other)) << other;

        EXPECT_TRUE(platform.killProcess(windowClass));
        EXPECT_TRUE(waitUntil([&] { return !platform.isProcessRunning(windowClass); })) << "still running";
        EXPECT_FALSE(platform.killProcess(windowClass));
    }
}

TEST_F(PlatformWindowDisplayTest, EndsOnlyProgramsItStarted)
{
    Platform owner;
    Platform stranger;
    const std::string windowClass = uniqueName("Class");
    showWindow(owner, "plain", uniqueName("instance"), windowClass);

    // Both objects belong to this process, so the right to end a program depends on which Platform
    // started it, not on the parent process. Seeing a window needs no such right.
    EXPECT_TRUE(stranger.isProcessRunning(windowClass));
    EXPECT_FALSE(stranger.killProcess(windowClass));
    EXPECT_FALSE(owner.killProcess(uniqueName("Class")));
    // Checked before the next window is started, while the count must still be one. A state of 'Z'
    // would mean that the program had ended after all.
    ASSERT_EQ(childProcesses("class_window").size(), 1u);
    EXPECT_NE(childProcesses("class_window").begin()->second, 'Z');

    // A window that does not say which process owns it is not ended either.
    const std::string unstatedClass = uniqueName("Class");
    showWindow(owner, "unstated", uniqueName("instance"), unstatedClass);
    EXPECT_FALSE(owner.killProcess(unstatedClass));
    EXPECT_TRUE(owner.isProcessRunning(unstatedClass));

    EXPECT_TRUE(owner.killProcess(windowClass));
    EXPECT_TRUE(waitUntil([&] { return !owner.isProcessRunning(windowClass); })) << "still running";
}

} // namespace
