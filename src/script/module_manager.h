#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/scheduled_event.h"
#include "script/module.h"

// Every module of the running program. It finds the descriptor files one
// directory below the root of the virtual file system, loads modules by
// priority or by name, unloads and reloads them all, knows which module is
// loading, and, once switched on, reloads a module when one of its files
// changes on disk. Everything runs on the logic thread, except the file-time
// checks of live reload, which run on a worker of the thread pool.
class ModuleManager
{
public:
    void discoverModules();
    // The module the descriptor names, or an empty pointer when the
    // descriptor could not be read (the reason is logged).
    std::shared_ptr<Module> discoverModule(const std::string& file);
    void autoLoadModules(int limit);
    // Ends the program when the module is missing or fails to load.
    void ensureModuleLoaded(std::string_view name);
    void unloadModules();
    void reloadModules();

    std::shared_ptr<Module> getModule(std::string_view name) const;
    std::deque<std::shared_ptr<Module>> getModules() const { return m_modules; }
    std::shared_ptr<Module> getCurrentModule() const { return m_currentModule; }

    // Loaded modules stand at the front, most recently loaded first; the
    // others follow.
    void updateModuleLoadOrder(const std::shared_ptr<Module>& module);

    void enableAutoReload();
    bool isAutoReloadEnabled() const { return m_autoReloadEnabled; }

    // Forgets every module without unloading it, and stops live reload,
    // which would otherwise go on reloading modules no longer listed.
    void clear();

private:
    friend class Module;

    // What live reload watches, shared between the logic thread and the
    // check tasks. It holds the modules only weakly: a module must never be
    // destroyed on a worker thread, since that releases its Lua references.
    struct FileInfo
    {
        std::string path;
        // The last modification time seen.
        int64_t time = 0;
    };
    struct ModuleData
    {
        std::weak_ptr<Module> module;
        std::vector<FileInfo> files;
    };
    struct AutoReloadState
    {
        // Written by the check tasks only, one at a time.
        std::vector<ModuleData> watched;
        // Set while a check task is queued or running.
        std::atomic<bool> processing{false};
        // Cleared when live reload stops; reloads already posted then do nothing.
        std::atomic<bool> active{true};
    };

    // Returns the module that was current, so a nested load can put it back.
    std::shared_ptr<Module> setCurrentModule(std::shared_ptr<Module> module);

    void buildWatchList(AutoReloadState& state);
    // On the logic thread: queues one file-time check at a time.
    static void checkForChangedFiles(const std::shared_ptr<AutoReloadState>& state);
    // On a worker: posts the reload of the first module with a changed file.
    static void findChangedFile(const std::shared_ptr<AutoReloadState>& state);
    // On the logic thread again.
    static void reloadChangedModule(const std::shared_ptr<AutoReloadState>& state, const std::weak_ptr<Module>& module);

    std::deque<std::shared_ptr<Module>> m_modules;
    std::multimap<int, std::shared_ptr<Module>> m_autoLoadModules;
    std::shared_ptr<Module> m_currentModule;
    bool m_autoReloadEnabled = false;
    std::shared_ptr<AutoReloadState> m_autoReload;
    // The watched modules stay alive while live reload runs.
    std::vector<std::shared_ptr<Module>> m_watchedModules;
    ScheduledEventPtr m_autoReloadCheck;
};

extern ModuleManager g_modules;
