// g_platform: processes, real files, system figures, web addresses and folders.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/framework/script_paths.h"
#include "core/app/logger.h"
#include "core/app/platform.h"

namespace api {

namespace {

// Copies and removals from scripts change real files: only those inside the
// write or the work directory. Reads (existence, times, a copy's source) are
// not limited.
bool copyFile(const std::string& from, const std::string& to)
{
    const std::string target = writablePath(to);
    if (target.empty()) {
        g_logger.error("Refused to copy '{}' to '{}': the target must lie inside the write directory", from, to);
        return false;
    }
    return g_platform.copyFile(from, target);
}

bool removeFile(const std::string& path)
{
    const std::string target = writablePath(path);
    if (target.empty()) {
        g_logger.error("Refused to remove '{}': it must lie inside the write directory", path);
        return false;
    }
    return g_platform.removeFile(target);
}

} // namespace

void bindPlatform()
{
    const std::string table = "g_platform";
    Platform* platform = &g_platform;
    registerSingleton(table);
    // An argument vector: nothing passes through a shell.
    bindSingleton(table, "spawnProcess", &Platform::spawnProcess, platform);
    bindSingleton(table, "getProcessId", &Platform::getProcessId, platform);
    bindSingleton(table, "isProcessRunning", &Platform::isProcessRunning, platform);
    bindStatic(table, "copyFile", &copyFile);
    bindSingleton(table, "fileExists", &Platform::fileExists, platform);
    bindStatic(table, "removeFile", &removeFile);
    bindSingleton(table, "killProcess", &Platform::killProcess, platform);
    bindSingleton(table, "getTempPath", &Platform::getTempPath, platform);
    // Only http and https addresses are opened.
    bindSingleton(table, "openUrl", &Platform::openUrl, platform);
    bindSingleton(table, "getCPUName", &Platform::getCPUName, platform);
    bindSingleton(table, "getTotalSystemMemory", &Platform::getTotalSystemMemory, platform);
    bindSingleton(table, "getMemoryUsage", &Platform::getMemoryUsage, platform);
    bindSingleton(table, "getOSName", &Platform::getOSName, platform);
    bindSingleton(table, "getFileModificationTime", &Platform::getFileModificationTime, platform);
    bindSingleton(table, "getDevice", &Platform::getDevice, platform);
    bindSingleton(table, "getDeviceShortName", &Platform::getDeviceShortName, platform);
    bindSingleton(table, "getOsShortName", &Platform::getOsShortName, platform);
    bindSingleton(table, "isDesktop", &Platform::isDesktop, platform);
    bindSingleton(table, "isMobile", &Platform::isMobile, platform);
    bindSingleton(table, "isBrowser", &Platform::isBrowser, platform);
    bindSingleton(table, "isConsole", &Platform::isConsole, platform);
    bindSingleton(table, "openDir", &Platform::openDir, platform);
}

} // namespace api
