/*
 * Gives the program its access to the Linux system: child processes, files and their times, memory
 * and processor figures, and the opening of web addresses and folders. Programs are launched
 * through startChild, whose process ids are kept in two lists under one mutex, spawned programs
 * apart from openers. Nothing blocks waiting for a child, so later calls to reapChildren collect
 * the finished ones. openUrl and openDir check their target and pass it to startOpener, which
 * launches at once or through the logic dispatcher. Failures are told by the return value: false,
 * 0 or an empty string.
 */
#include "core/app/platform.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/app/event_dispatcher.h"
#include "core/app/x11/window_search.h"
#include "core/base/uri.h"

// This process's own environment, which startChild hands on to its children.
extern char** environ;

namespace {

// Seconds from 1601-01-01 to 1970-01-01, both UTC.
constexpr int64_t kFileTimeEpochOffset = 11644473600;
// A tick is 100 nanoseconds, hence the division of tv_nsec by 100 below.
constexpr int64_t kFileTimeTicksPerSecond = 10'000'000;

// A time of the system clock as a file time; 0 when it does not fit.
int64_t toFileTime(const timespec& time)
{
    int64_t ticks = 0;
    // Each step is checked, since a file can carry an extreme time. One second and 500 ns after
    // 1970 gives (1 + 11644473600) * 10000000 + 5 = 116444736010000005.
    if (__builtin_add_overflow(static_cast<int64_t>(time.tv_sec), kFileTimeEpochOffset, &ticks) ||
        __builtin_mul_overflow(ticks, kFileTimeTicksPerSecond, &ticks) ||
        __builtin_add_overflow(ticks, static_cast<int64_t>(time.tv_nsec / 100), &ticks))
        return 0;
    return ticks;
}

// Openers start this long after the request, from the logic thread.
constexpr int kOpenDelayMillis = 50;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

// These ASCII tests do not depend on the locale and take negative char values, which the <cctype>
// functions do not.
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "name:" at the start, the name a letter followed by letters, digits, "+",
// "-" or "."; but "host:8080" or "host:8080/path" is a host with a port.
bool hasScheme(std::string_view text)
{
    if (text.empty() || !isAsciiLetter(text.front()))
        return false;
    size_t pos = 1;
    while (pos < text.size() && (isAsciiLetter(text[pos]) || isAsciiDigit(text[pos]) || text[pos] == '+' ||
                                 text[pos] == '-' || text[pos] == '.'))
        ++pos;
    if (pos == text.size() || text[pos] != ':')
        return false;
    // In "localhost:8080/x" the digits end at the slash, so it is a port and there is no scheme.
    // "mailto:a" has no digits after the colon and "host:80a" goes on with a letter, so both count
    // as having one.
    size_t digitsEnd = pos + 1;
    while (digitsEnd < text.size() && isAsciiDigit(text[digitsEnd]))
        ++digitsEnd;
    const bool isPort = digitsEnd > pos + 1 && (digitsEnd == text.size() || text[digitsEnd] == '/');
    return !isPort;
}

bool hasControlOrBlank(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Covers the zero byte, tabs, line breaks, the blank and DEL. The unsigned byte lets UTF-8
        // bytes from 0x80 up pass.
        return byte <= 0x20 || byte == 0x7f;
    });
}

// Only web addresses reach the opener: it would run anything else (files,
// script addresses, other programs' handlers).
bool isWebAddress(const std::string& url)
{
    return (startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://")) && !hasControlOrBlank(url) &&
           !parseURI(url).host.empty();
}

long pageSize()
{
    return sysconf(_SC_PAGESIZE);
}

} // namespace

// Read both ways: by value for the short name, and by scanning for the value of a name, so names
// must stay unique. The unknown value has no entry.
const std::unordered_map<int32_t, std::string> Platform::m_deviceShortNames = {
    {DeviceDesktop, "desktop"},
    {DeviceMobile, "mobile"},
    {DeviceConsole, "console"},
};

const std::unordered_map<int32_t, std::string> Platform::m_osShortNames = {
    {OsWindows, "windows"}, {OsLinux, "linux"}, {OsMacOS, "macos"}, {OsAndroid, "android"}, {OsIOS, "ios"},
};

void Platform::init(std::vector<std::string>& args)
{
    processArgs(args);
    m_device = {DeviceDesktop, OsLinux};
}

void Platform::processArgs(std::vector<std::string>& args)
{
    // The kernel hands the arguments over as the exact bytes they were given
    // in, UTF-8 on every system we run on: nothing to redo.
}

// Starts argv[0] with the whole of argv and returns its process id, or -1. With searchPath the
// program is looked up in PATH. The caller must record the id, or the finished child is never
// collected.
pid_t Platform::startChild(const std::vector<std::string>& argv, bool searchPath)
{
    if (argv.empty() || argv.front().empty())
        return -1;
    // The pointers lead into argv's own strings, which outlive the call. The list must end with a
    // null pointer.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);

    // The child gets default signal handling and none of our descriptors
    // (sockets, files), whatever this process has set up for itself.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    sigset_t signals;
    sigemptyset(&signals);
    // An empty mask leaves no signal blocked in the child. The set is then refilled to name every
    // signal for default handling.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // Without these flags both signal sets would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return -1;
    }
    // Standard input, output and error stay open in the child; descriptors from 3 up are closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    pid_t pid = -1;
    const int error = searchPath ? posix_spawnp(&pid, pointers.front(), &actions, &attributes, pointers.data(), environ)
                                 : posix_spawn(&pid, pointers.front(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

void Platform::reapChildren()
{
    const auto reapFinished = [](std::vector<pid_t>& pids) {
        std::erase_if(pids, [](pid_t pid) {
            int status = 0;
            // WNOHANG makes this return 0 at once for a child still running, which then stays in
            // the list.
            const pid_t result = waitpid(pid, &status, WNOHANG);
            // -1 means someone else collected it already.
            return result == pid || result == -1;
        });
    };
    std::lock_guard lock(m_childrenMutex);
    reapFinished(m_children);
    reapFinished(m_openers);
}

bool Platform::spawnProcess(std::string path, const std::vector<std::string>& args)
{
    // Done before the lock below, because reapChildren takes the same mutex.
    reapChildren();
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(std::move(path));
    argv.insert(argv.end(), args.begin(), args.end());
    // No PATH search: the path names the program file itself.
    const pid_t pid = startChild(argv, false);
    if (pid <= 0)
        return false;
    std::lock_guard lock(m_childrenMutex);
    m_children.push_back(pid);
    return true;
}

int Platform::getProcessId()
{
    return getpid();
}

bool Platform::isProcessRunning(std::string_view windowClass)
{
    reapChildren();
    // The answer rests on windows, not processes: a program that has not opened its window yet
    // counts as not running.
    return x11::findWindowsOfClass(windowClass).found;
}

bool Platform::killProcess(std::string_view windowClass)
{
    const x11::WindowSearch search = x11::findWindowsOfClass(windowClass);
    reapChildren();
    // A child is not reaped but by us, so its id cannot have passed to another
    // process while it is still in the list.
    std::lock_guard lock(m_childrenMutex);
    // Windows of processes not started by spawnProcess are passed over. The first one that was
    // gets the signal and decides the result; further matches are left alone.
    for (const pid_t pid : search.pids) {
        if (std::find(m_children.begin(), m_children.end(), pid) == m_children.end())
            continue;
        if (kill(pid, SIGTERM) != 0)
            return false;
        // The child has rarely ended this soon. If not, it stays in the list for a later
        // reapChildren, and true means only that the signal was sent.
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            std::erase(m_children, pid);
        return true;
    }
    return false;
}

std::string Platform::getTempPath()
{
    return std::string(P_tmpdir) + "/";
}

std::string Platform::getCurrentDir()
{
    // With a null buffer getcwd allocates one of the needed size, which has to go back through
    // free.
    const std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
    if (!path)
        return {};
    return std::string(path.get()) + "/";
}

bool Platform::fileExists(std::string path)
{
    struct stat info;
    // stat follows links, so a link to nothing counts as missing. Whatever exists and is no
    // directory counts as a file.
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool Platform::copyFile(std::string from, std::string to)
{
    std::error_code error;
    // The form with an error code reports a failed copy without throwing.
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error) && !error;
}

bool Platform::removeFile(std::string path)
{
    return unlink(path.c_str()) == 0;
}

int64_t Platform::getFileModificationTime(std::string path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return toFileTime(info.st_mtim);
}

// Uses the same scale as getFileModificationTime, so the two can be compared directly.
int64_t Platform::getCurrentFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return toFileTime(now);
}

std::string Platform::getCPUName()
{
    std::ifstream cpuInfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuInfo, line)) {
        // The entry repeats for each logical processor; the first one is enough. Where the kernel
        // lists no such entry, the name is empty.
        if (!line.starts_with("model name"))
            continue;
        const size_t separator = line.find(": ");
        return separator == std::string::npos ? std::string() : line.substr(separator + 2);
    }
    return {};
}

double Platform::getTotalSystemMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = pageSize();
    // Both factors become doubles before the product, so it cannot overflow a long.
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

double Platform::getMemoryUsage()
{
    // statm: total program size, then the resident set, in pages.
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    if (!(statm >> size >> resident))
        return 0.0;
    const long page = pageSize();
    // With 4096-byte pages, 2500 resident pages give 10240000 bytes.
    return page > 0 ? static_cast<double>(resident) * static_cast<double>(page) : 0.0;
}

std::string Platform::getOSName()
{
    return "Linux";
}

bool Platform::runOpenCommand(const std::string& target)
{
    reapChildren();
    std::vector<std::string> argv = m_openCommand;
    // The target is one argument of its own, so blanks in a folder name need no quoting.
    argv.push_back(target);
    const pid_t pid = startChild(argv, true);
    if (pid <= 0)
        return false;
    std::lock_guard lock(m_childrenMutex);
    // Kept out of m_children so that killProcess never ends an opener.
    m_openers.push_back(pid);
    return true;
}

bool Platform::startOpener(std::string target, bool now)
{
    if (now)
        return runOpenCommand(target);
    // True here means scheduled: a launch that fails later is not reported to the caller.
    g_dispatcher.scheduleEvent([this, target = std::move(target)] { runOpenCommand(target); }, kOpenDelayMillis);
    return true;
}

bool Platform::openUrl(std::string url, bool now)
{
    // People type bare host names.
    if (!hasScheme(url))
        url.insert(0, "http://");
    if (!isWebAddress(url))
        return false;
    return startOpener(std::move(url), now);
}

bool Platform::openDir(std::string path, bool now)
{
    // A zero byte would cut the path short on its way to the opener.
    std::error_code error;
    // With the error code, a path that does not exist or cannot be read is simply no directory.
    if (path.empty() || path.find('\0') != std::string::npos || !std::filesystem::is_directory(path, error))
        return false;
    // An absolute path cannot pass for an option or an address.
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return false;
    return startOpener(absolute.string(), now);
}

std::string Platform::traceback(std::string_view where, int level, int maxDepth)
{
    // No native stack walk is made: the place is the whole location.
    return "\nat:\n\t[C++]: " + std::string(where);
}

std::string Platform::getDeviceShortName(DeviceType type) const
{
    // The unknown type asks for this device, which init set to desktop.
    if (type == DeviceUnknown)
        type = m_device.type;
    const auto it = m_deviceShortNames.find(type);
    return it != m_deviceShortNames.end() ? it->second : std::string();
}

std::string Platform::getOsShortName(OperatingSystem os) const
{
    if (os == OsUnknown)
        os = m_device.os;
    const auto it = m_osShortNames.find(os);
    return it != m_osShortNames.end() ? it->second : std::string();
}

DeviceType Platform::getDeviceTypeByName(std::string_view shortName)
{
    // The match is exact, case included. An unmatched name gives DeviceUnknown, which
    // getDeviceShortName would take as this device.
    for (const auto& [type, name] : m_deviceShortNames) {
        if (name == shortName)
            return DeviceType(type);
    }
    return DeviceUnknown;
}

OperatingSystem Platform::getOsByName(std::string_view shortName)
{
    // Expects the short names: "linux" is found, but "Linux", as getOSName returns it, is not.
    for (const auto& [os, name] : m_osShortNames) {
        if (name == shortName)
            return OperatingSystem(os);
    }
    return OsUnknown;
}
