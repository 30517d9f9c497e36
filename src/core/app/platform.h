#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

enum DeviceType : int32_t {
    DeviceUnknown = 0,
    DeviceDesktop = 1,
    DeviceMobile = 2,
    DeviceBrowser = 3,
    DeviceConsole = 4
};

enum OperatingSystem : int32_t { OsUnknown = 0, OsWindows = 1, OsLinux = 2, OsMacOS = 3, OsAndroid = 4, OsIOS = 5 };

// The profile of the machine the program runs on.
struct Device
{
    DeviceType type = DeviceDesktop;
    OperatingSystem os = OsLinux;

    bool operator==(const Device&) const = default;
};

// What the program asks of the operating system besides windows, graphics,
// sound and sockets: processes, files named by real paths, system figures,
// opening web addresses and folders, and the device profile.
class Platform
{
public:
    void init(std::vector<std::string>& args);
    void processArgs(std::vector<std::string>& args);

    // Starts the program with these arguments (an argument vector: nothing is
    // interpreted by a shell) and does not wait for it.
    bool spawnProcess(std::string path, const std::vector<std::string>& args);
    // Collects the children that have ended so none lingers as a zombie. Every
    // process operation does this first.
    void reapChildren();
    int getProcessId();
    // A program is found by the class of one of its windows.
    bool isProcessRunning(std::string_view windowClass);
    // Ends the program owning a window of that class, only if this process started it.
    bool killProcess(std::string_view windowClass);

    std::string getTempPath();
    std::string getCurrentDir();
    bool fileExists(std::string path);
    bool copyFile(std::string from, std::string to);
    bool removeFile(std::string path);
    // 100-nanosecond intervals since 1601-01-01 UTC; 0 when the file cannot be read.
    int64_t getFileModificationTime(std::string path);
    // The time now on the scale of file modification times.
    int64_t getCurrentFileTime();

    std::string getCPUName();
    double getTotalSystemMemory();
    double getMemoryUsage();
    std::string getOSName();

    // Opens an http or https address in the user's browser (one typed without a
    // scheme gets "http://"); anything else is refused. Without now, the opener
    // starts 50 ms later from the logic thread.
    bool openUrl(std::string url, bool now = false);
    // Shows an existing folder in the user's file manager.
    bool openDir(std::string path, bool now = false);

    // The native-side location line that error logs append.
    std::string traceback(std::string_view where, int level = 1, int maxDepth = 32);

    Device getDevice() const { return m_device; }
    void setDevice(Device device) { m_device = device; }
    std::string getDeviceShortName(DeviceType type = DeviceUnknown) const;
    std::string getOsShortName(OperatingSystem os = OsUnknown) const;
    static DeviceType getDeviceTypeByName(std::string_view shortName);
    static OperatingSystem getOsByName(std::string_view shortName);

    bool isDesktop() const { return m_device.type == DeviceDesktop; }
    bool isMobile() const { return m_device.type == DeviceMobile; }
    bool isBrowser() const { return m_device.type == DeviceBrowser; }
    bool isConsole() const { return m_device.type == DeviceConsole; }

    // The command that opens addresses and folders ({"xdg-open"}); the address
    // or folder is appended as its last argument. Tests point it at a harmless
    // stand-in.
    void setOpenCommand(std::vector<std::string> command) { m_openCommand = std::move(command); }
    const std::vector<std::string>& openCommand() const { return m_openCommand; }

private:
    // Starts argv[0] with argv (with searchPath, a name without a slash is
    // looked up on the search path). Returns the child's id, or -1.
    pid_t startChild(const std::vector<std::string>& argv, bool searchPath);
    bool runOpenCommand(const std::string& target);
    // Runs the open command now or from g_dispatcher later; the later run uses
    // this object, which must outlive it (g_platform does).
    bool startOpener(std::string target, bool now);

    static const std::unordered_map<int32_t, std::string> m_deviceShortNames;
    static const std::unordered_map<int32_t, std::string> m_osShortNames;

    Device m_device;
    std::vector<std::string> m_openCommand = {"xdg-open"};
    // Children not yet reaped: those of spawnProcess, which killProcess may end,
    // and the open commands, which it may not.
    std::vector<pid_t> m_children;
    std::vector<pid_t> m_openers;
    std::mutex m_childrenMutex;
};

extern Platform g_platform;
