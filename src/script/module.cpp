/*
 * Keeps one script module from its descriptor through loading to unloading. A descriptor is first
 * merged into the module's settings; a load then brings in dependencies, runs the script files and
 * the load code, and finally starts the modules listed for later. Sandboxed scripts run with the
 * module's own Lua table as their globals, and that table is also what package.loaded holds under
 * the module's name. Scripts can call back into the module while it loads, so the lists are copied
 * before being walked and scope guards restore the shared state on every way out.
 */
#include "script/module.h"

#include <algorithm>
#include <filesystem>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/base/scope_guard.h"
#include "core/cvml/cvml_node.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/string.h"
#include "core/stdext/time.h"
#include "script/module_manager.h"

namespace {

// Keeps the first occurrence and its position, so list order stays the order of declaration.
// Describing a module twice with the same entries therefore leaves its lists unchanged.
template<typename T>
void appendUnique(std::vector<T>& list, T value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(std::move(value));
}

// The texts of a list key's items, in order; none when the key is absent.
std::vector<std::string> listValues(const CVMLNodePtr& node, std::string_view key)
{
    std::vector<std::string> values;
    if (const auto list = node->get(key)) {
        for (const auto& item : list->children())
            values.push_back(item->value<std::string>());
    }
    return values;
}

std::string withoutExtension(const std::string& path)
{
    std::filesystem::path file(path);
    if (!file.has_extension())
        return path;
    return file.replace_extension().generic_string();
}

// Every ".lua" file below the directory, sorted by path, without extension.
// Makes the module's table the globals of the scripts about to run when it is
// sandboxed; the program's globals come back when the returned guard goes.
auto sandboxGlobals(bool sandboxed, int sandboxEnv)
{
    if (sandboxed)
        g_lua.setGlobalEnvironment(sandboxEnv);
    return ScopeGuard([sandboxed] {
        if (sandboxed)
            g_lua.setGlobalEnvironment(g_lua.getGlobalEnvironment());
    });
}

std::vector<std::string> scriptsBelow(std::string directory)
{
    // "/game/" and "/game" list the same directory. The root "/" would be left empty by the
    // removal, so it is put back below.
    if (directory.ends_with('/'))
        directory.pop_back();
    if (directory.empty())
        directory = "/";
    std::vector<std::string> scripts;
    for (const auto& file : g_resources.listDirectoryFiles(directory, true, false, true)) {
        if (ResourceManager::isFileType(file, "lua"))
            scripts.push_back(file.substr(0, file.size() - 4));
    }
    return scripts;
}

} // namespace

Module::Module(std::string_view name) :
    m_sandboxEnv(g_lua.newSandboxEnv()), m_name(name), m_sandboxStateGeneration(g_lua.getStateGeneration())
{
}

// The release captures the reference and generation by value because it may run from the
// dispatcher after this object is gone. The generation is compared inside it, not before queuing,
// since the Lua state can be replaced while the event waits.
Module::~Module()
{
    // The sandbox belongs to the state that made it; a later state must not
    // lose one of its own references to this release. Lua is touched on its
    // own thread only.
    if (m_sandboxEnv < 0)
        return;
    const int ref = m_sandboxEnv;
    const uint64_t generation = m_sandboxStateGeneration;
    auto release = [ref, generation] {
        if (g_lua.getLuaState() && g_lua.getStateGeneration() == generation)
            g_lua.unref(ref);
    };
    if (LuaInterface::isOnLuaThread())
        release();
    else
        g_dispatcher.addEvent(release);
}

// Merges a descriptor into the module. Plain settings take the given value or the default, even if
// an earlier descriptor had set them. Lists only grow, and the load and unload code stay as they
// were when their key is absent.
void Module::discover(const CVMLNodePtr& node)
{
    // Everything is read before anything changes, so a descriptor with a
    // bad value leaves the module as it was.
    const std::string description = node->valueAt("description", "none");
    const std::string author = node->valueAt("author", "none");
    const std::string website = node->valueAt("website", "none");
    const std::string version = node->valueAt("version", "none");
    const bool enabled = node->valueAt<bool>("enabled", true);
    const bool autoLoad = node->valueAt<bool>("autoload", false);
    const bool reloadable = node->valueAt<bool>("reloadable", true);
    const bool sandboxed = node->valueAt<bool>("sandboxed", false);
    const int autoLoadPriority = node->valueAt<int>("autoload-priority", 9999);

    auto devices = m_supportedDevices;
    for (const auto& entry : listValues(node, "devices")) {
        const auto pieces = stdext::split(entry, ":");
        if (pieces.empty())
            continue;
        const DeviceType type = Platform::getDeviceTypeByName(pieces[0]);
        // An entry without a colon restricts the device type only: the unknown system matches any
        // system in runsOnThisDevice.
        const OperatingSystem os = pieces.size() > 1 ? Platform::getOsByName(pieces[1]) : OsUnknown;
        appendUnique(devices, Device{type, os});
    }

    auto dependencies = m_dependencies;
    for (auto& name : listValues(node, "dependencies"))
        appendUnique(dependencies, std::move(name));

    auto scripts = m_scripts;
    if (const auto scriptsNode = node->get("scripts")) {
        for (const auto& item : scriptsNode->children()) {
            std::string path =
                withoutExtension(stdext::resolve_path(item->value<std::string>(), scriptsNode->source()));
            // A trailing star stands for every script below that directory, subdirectories
            // included. The files join the list at this position, and those already listed keep
            // their earlier place.
            if (path.ends_with('*')) {
                path.pop_back();
                for (auto& script : scriptsBelow(path))
                    appendUnique(scripts, std::move(script));
            } else {
                appendUnique(scripts, std::move(path));
            }
        }
    }

    auto loadLaterModules = m_loadLaterModules;
    for (auto& name : listValues(node, "load-later"))
        appendUnique(loadLaterModules, std::move(name));

    auto codeOf = [&node](std::string_view key, const CodeChunk& current) -> CodeChunk {
        const auto codeNode = node->get(key);
        if (!codeNode)
            return current;
        // The leading "@" makes Lua treat the chunk name as a file name, so error messages show
        // the descriptor's path and the key the code came from.
        return {codeNode->value<std::string>(), "@" + codeNode->source() + ":[" + codeNode->tag() + "]"};
    };
    CodeChunk onLoadCode = codeOf("@onLoad", m_onLoadCode);
    CodeChunk onUnloadCode = codeOf("@onUnload", m_onUnloadCode);

    m_description = description;
    m_author = author;
    m_website = website;
    m_version = version;
    m_enabled = enabled;
    m_autoLoad = autoLoad;
    m_reloadable = reloadable;
    m_sandboxed = sandboxed;
    m_autoLoadPriority = autoLoadPriority;
    m_supportedDevices = std::move(devices);
    m_dependencies = std::move(dependencies);
    m_scripts = std::move(scripts);
    m_loadLaterModules = std::move(loadLaterModules);
    m_onLoadCode = std::move(onLoadCode);
    m_onUnloadCode = std::move(onUnloadCode);
}

bool Module::runsOnThisDevice() const
{
    if (m_supportedDevices.empty())
        return true;
    const Device device = g_platform.getDevice();
    return std::any_of(m_supportedDevices.begin(), m_supportedDevices.end(), [&device](const Device& entry) {
        return (entry.type == DeviceUnknown || entry.type == device.type) &&
               (entry.os == OsUnknown || entry.os == device.os);
    });
}

// True means that nothing went wrong, not that the module is loaded: a disabled module, or one for
// another device, also returns true. Callers that need the module must ask isLoaded afterwards, as
// loadDependencies does.
bool Module::load()
{
    if (m_loaded || !m_enabled || !runsOnThisDevice())
        return true;
    // Reached when a script run by this load asks for the same module again; without the check its
    // scripts would start a second time inside the first run.
    if (m_loading) {
        g_logger.error("Unable to load module '{}': {}", m_name, "its load is already running");
        return false;
    }
    const auto self = std::static_pointer_cast<Module>(weak_from_this().lock());
    if (!self) {
        g_logger.error("Unable to load module '{}': {}", m_name, "the module has no owner");
        return false;
    }

    const int64_t start = stdext::millis();
    const auto previousModule = g_modules.setCurrentModule(self);
    // Loads nest, since a dependency loads inside its dependent's load. Putting back the previous
    // module, rather than clearing it, makes the outer one current again.
    const ScopeGuard restoreCurrentModule([&previousModule] { g_modules.setCurrentModule(previousModule); });
    if (!runLoad())
        return false;

    // Set before the later modules are loaded, so that one of them may depend on this module and
    // find it loaded. Two modules that list each other for later also end here instead of looping.
    // A later module that fails does not change this load's result.
    m_loaded = true;
    g_logger.debug("Loaded module '{}' ({:.2f}s)", m_name, double(stdext::millis() - start) / 1000.0);
    g_modules.updateModuleLoadOrder(self);

    // Copies of the lists: the scripts that run may describe this module
    // again, which replaces them.
    const std::vector<std::string> loadLaterModules = m_loadLaterModules;
    for (const auto& name : loadLaterModules) {
        const auto module = g_modules.getModule(name);
        if (!module) {
            g_logger.error("Unable to find module '{}' required by '{}'", name, m_name);
            continue;
        }
        if (!module->isLoaded())
            module->load();
    }
    return true;
}

// Order matters: the package.loaded entry is made first, dependencies load before the globals are
// switched, and the scripts run before the load code. On failure the inner guard has already put
// the globals back when the error is logged; the entry is then removed, and the loading flag drops
// last.
bool Module::runLoad()
{
    m_loading = true;
    const ScopeGuard endLoading([this] { m_loading = false; });
    // Taken once: the scripts that run may describe this module again, and
    // the environment they change must be the one put back.
    const bool sandboxed = m_sandboxed;
    ScopeGuard unrecord([this] { setPackageLoaded(false); });
    try {
        setPackageLoaded(true);
        loadDependencies();
        const auto globals = sandboxGlobals(sandboxed, m_sandboxEnv);
        runScripts();
        runCode(m_onLoadCode, sandboxed);
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to load module '{}': {}", m_name, e.what());
        return false;
    }
    unrecord.dismiss();
    return true;
}

void Module::loadDependencies()
{
    const std::vector<std::string> dependencies = m_dependencies;
    for (const auto& name : dependencies) {
        if (name == m_name)
            throw stdext::exception("cannot depend on itself");
        const auto dependency = g_modules.getModule(name);
        if (!dependency)
            throw stdext::exception("dependency '{}' was not found", name);
        // Looks for a way back to this module before loading anything. If A needs B, B needs C and
        // C needs A, the search from B gives C, A and the message reads "A -> B -> C -> A".
        if (const auto cycle = dependency->dependencyPath(m_name, true); !cycle.empty())
            throw stdext::exception("dependency '{}' is recursively depending on itself ({} -> {} -> {})", name, m_name,
                                    name, stdext::join(cycle, " -> "));
        if (dependency->isLoaded())
            continue;
        if (!dependency->load())
            throw stdext::exception("dependency '{}' has failed to load", name);
        // A dependency that reports success without loading leaves this
        // module without what it needs.
        if (!dependency->isLoaded())
            throw stdext::exception("dependency '{}' {}", name,
                                    dependency->isEnabled() ? "does not run on this device" : "is disabled");
    }
}

void Module::runScripts()
{
    const std::vector<std::string> scripts = m_scripts;
    for (const auto& script : scripts) {
        g_lua.loadScript(script);
        g_lua.safeCall(0, 0);
    }
}

void Module::runCode(const CodeChunk& code, bool sandboxed)
{
    // `code` is a member that the running code may replace: it is not read
    // after the chunk is loaded.
    if (code.first.empty())
        return;
    g_lua.loadBuffer(code.first, code.second);
    if (sandboxed) {
        // The environment table now lies on top of the chunk, hence index -2 for the chunk that
        // receives it.
        g_lua.getRef(m_sandboxEnv);
        g_lua.setEnv(-2);
    }
    g_lua.safeCall(0, 0);
}

// Stores the module's table under its name in package.loaded, or nil, which removes the entry.
// Apart from the early return, the looked-up value is popped whether or not it was a table, so the
// stack ends as it began.
void Module::setPackageLoaded(bool loaded)
{
    try {
        g_lua.getGlobalField("package", "loaded");
    } catch (const stdext::exception& e) {
        // Globals guarded by a script: the table cannot be reached, like a
        // replaced one.
        g_logger.error("Unable to record module '{}' in package.loaded: {}", m_name, e.what());
        return;
    }
    // A script may have replaced the package table; there is then nothing to keep.
    if (g_lua.isTable()) {
        g_lua.pushString(m_name);
        if (loaded)
            g_lua.getRef(m_sandboxEnv);
        else
            g_lua.pushNil();
        // Raw: a metamethod of the table must not raise outside a protected call.
        g_lua.rawSet();
    }
    g_lua.pop();
}

// Does not ask whether loaded modules still depend on this one; canUnload answers that. An error
// in the unload code is logged and the unloading goes on.
void Module::unload()
{
    if (!m_loaded)
        return;

    try {
        const bool sandboxed = m_sandboxed;
        const auto globals = sandboxGlobals(sandboxed, m_sandboxEnv);
        runCode(m_onUnloadCode, sandboxed);
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to unload module '{}': {}", m_name, e.what());
    }

    // The table stays, emptied, for the next load.
    g_lua.getRef(m_sandboxEnv);
    g_lua.clearTable();
    g_lua.pop();
    setPackageLoaded(false);

    m_loaded = false;
    if (const auto self = std::static_pointer_cast<Module>(weak_from_this().lock()))
        g_modules.updateModuleLoadOrder(self);
}

// A module that is not loaded is simply loaded, because unload then returns at once. The result
// has the same meaning as that of load.
bool Module::reload()
{
    unload();
    return load();
}

bool Module::canReload() const
{
    return m_reloadable && !isDependent();
}

bool Module::canUnload() const
{
    return m_loaded && m_reloadable && !isDependent();
}

// Looks at direct dependencies of loaded modules only. In a chain, the module in between was
// itself loaded first and is the one found here.
bool Module::isDependent() const
{
    return std::any_of(g_modules.m_modules.begin(), g_modules.m_modules.end(), [this](const auto& module) {
        return module->isLoaded() && module->hasDependency(m_name, false);
    });
}

bool Module::hasDependency(std::string_view name, bool recursive) const
{
    return !dependencyPath(name, recursive).empty();
}

// The path leaves out this module and ends with the wanted name; empty means no dependency.
// Marking this module as visited keeps a cycle from searching it again.
std::vector<std::string> Module::dependencyPath(std::string_view name, bool recursive) const
{
    std::vector<std::string> path;
    if (!recursive) {
        if (std::find(m_dependencies.begin(), m_dependencies.end(), name) != m_dependencies.end())
            path.emplace_back(name);
        return path;
    }
    std::unordered_set<std::string> visited{m_name};
    findDependencyPath(name, visited, path);
    return path;
}

// Checks the direct names first, then goes depth first. Path holds the route tried so far, and a
// dead end removes its own entry. Visited names are never cleared: a module that led nowhere once
// would do so again, and this also ends the search on cycles.
bool Module::findDependencyPath(std::string_view name, std::unordered_set<std::string>& visited,
                                std::vector<std::string>& path) const
{
    for (const auto& dependency : m_dependencies) {
        if (dependency == name) {
            path.push_back(dependency);
            return true;
        }
    }
    for (const auto& dependency : m_dependencies) {
        if (!visited.insert(dependency).second)
            continue;
        const auto module = g_modules.getModule(dependency);
        if (!module)
            continue;
        path.push_back(dependency);
        if (module->findDependencyPath(name, visited, path))
            return true;
        path.pop_back();
    }
    return false;
}

// Leaves the sandbox table on the given Lua stack; the 1 is the number of values pushed.
int Module::getSandbox(LuaInterface* lua)
{
    lua->getRef(m_sandboxEnv);
    return 1;
}
