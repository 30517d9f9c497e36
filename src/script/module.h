#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/app/platform.h"
#include "core/cvml/cvml_declarations.h"
#include "script/lua_interface.h"

// One module: a directory of the virtual file system with a descriptor file
// ("cvmod") and the scripts it names. The module knows what its descriptor
// says and how to load itself (dependencies first, then its scripts and its
// on-load code) and unload itself again. The module manager (g_modules) finds
// the descriptors and owns the modules; a module is always held by a shared
// pointer, which load and unload need to report to the manager.
class Module : public LuaObject
{
public:
    explicit Module(std::string_view name);
    ~Module() override;

    // Reads a descriptor's "Module" node. Single values are overwritten; list
    // entries are added unless already listed, so a descriptor read twice (or
    // two descriptors naming the same module) never runs a script twice.
    // Throws CVMLException on a value that does not convert.
    void discover(const CVMLNodePtr& moduleNode);

    // False when the load failed (the reason is logged). A disabled module,
    // or one made for other devices, reports true and stays not loaded.
    bool load();
    void unload();
    bool reload();

    bool canReload() const;
    bool canUnload() const;
    // Some loaded module names this one among its direct dependencies.
    bool isDependent() const;
    bool hasDependency(std::string_view name, bool recursive = false) const;

    // Pushes the module's private environment table.
    int getSandbox(LuaInterface* lua);

    std::string getName() const { return m_name; }
    std::string getDescription() const { return m_description; }
    std::string getAuthor() const { return m_author; }
    std::string getWebsite() const { return m_website; }
    std::string getVersion() const { return m_version; }
    bool isEnabled() const { return m_enabled; }
    bool isLoaded() const { return m_loaded; }
    bool isAutoLoad() const { return m_autoLoad; }
    bool isReloadable() const { return m_reloadable; }
    bool isSandboxed() const { return m_sandboxed; }
    int getAutoLoadPriority() const { return m_autoLoadPriority; }
    const std::vector<std::string>& getDependencies() const { return m_dependencies; }
    const std::vector<std::string>& getScripts() const { return m_scripts; }

private:
    // Lua code taken from the descriptor: the code and its chunk name.
    using CodeChunk = std::pair<std::string, std::string>;

    // The empty device list means every device.
    bool runsOnThisDevice() const;
    // The chain of module names from this module's dependencies down to the
    // one named, empty when there is none. Each module is visited once, so
    // any cycle among the dependencies ends the search.
    std::vector<std::string> dependencyPath(std::string_view name, bool recursive) const;
    bool findDependencyPath(std::string_view name, std::unordered_set<std::string>& visited,
                            std::vector<std::string>& path) const;
    // Records the module, loads its dependencies and runs its scripts and
    // on-load code. False (logged) when a step throws stdext::exception; any
    // other exception passes through. Whichever way it ends unsuccessfully,
    // nothing of the attempt stays: the module leaves package.loaded again,
    // the globals are the program's, and a later load may start.
    bool runLoad();
    void loadDependencies();
    void runScripts();
    void runCode(const CodeChunk& code, bool sandboxed);
    // Stores the sandbox table (or nil) in package.loaded under the name.
    void setPackageLoaded(bool loaded);

    bool m_enabled = true;
    bool m_loaded = false;
    bool m_autoLoad = false;
    bool m_reloadable = false;
    // A sandboxed module runs its scripts with its private table as their
    // globals, so what they define lands in that table. This is a namespace,
    // not isolation: missing names fall through to the program's globals,
    // which the scripts can read and change like any other. What scripts may
    // reach beyond Lua is limited for all scripts alike (no native libraries,
    // no processes), not by this flag.
    bool m_sandboxed = false;
    int m_autoLoadPriority = 0;
    int m_sandboxEnv = -1;
    CodeChunk m_onLoadCode;
    CodeChunk m_onUnloadCode;
    std::string m_name;
    std::string m_description;
    std::string m_author;
    std::string m_website;
    std::string m_version;
    std::vector<std::string> m_dependencies;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_loadLaterModules;
    std::vector<Device> m_supportedDevices;

    // The state the sandbox reference belongs to: a reference is only
    // released into the state that made it.
    uint64_t m_sandboxStateGeneration = 0;
    // A load of this module is running: a second one (a script, or a
    // load-later list leading back here) must not run the scripts again.
    bool m_loading = false;
};
