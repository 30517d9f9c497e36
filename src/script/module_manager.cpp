/*
 * Keeps the list of known modules and drives their loading, unloading and live reload. Discovery
 * enters modules in m_modules, and the auto-load ones also in a map sorted by priority that
 * autoLoadModules walks, so discovery has to come first. Loops that load or unload modules run
 * over copies, because those calls can change the containers. Live reload goes in a circle: a
 * repeating event on the logic thread starts a worker check, which posts the reload back to the
 * logic thread.
 */
#include "script/module_manager.h"

#include <algorithm>
#include <utility>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/seams/window_title.h"
#include "core/app/thread_pool.h"
#include "core/base/scope_guard.h"
#include "core/cvml/cvml_document.h"
#include "core/resources/resource_manager.h"

namespace {
constexpr int kAutoReloadCheckDelay = 500;
} // namespace

void ModuleManager::discoverModules()
{
    // Only the priority map is rebuilt. m_modules stays, so a module already known is updated in
    // place and keeps its loaded state.
    m_autoLoadModules.clear();
    for (const auto& directory : g_resources.listDirectoryFiles("/", false, false, false)) {
        const std::string directoryPath = "/" + directory;
        for (const auto& file : g_resources.listDirectoryFiles(directoryPath, false, false, false)) {
            if (!ResourceManager::isFileType(file, "cvmod"))
                continue;
            const auto module = discoverModule(directoryPath + "/" + file);
            if (!module || !module->isAutoLoad())
                continue;
            // A module described twice is entered once, under its latest priority.
            std::erase_if(m_autoLoadModules, [&module](const auto& entry) { return entry.second == module; });
            // Equal priorities keep the order of discovery: 10, 5, 10 is walked as 5, the first
            // 10, the second 10.
            m_autoLoadModules.emplace(module->getAutoLoadPriority(), module);
        }
    }
}

std::shared_ptr<Module> ModuleManager::discoverModule(const std::string& file)
{
    try {
        const auto document = CVMLDocument::parse(file, {});
        const auto moduleNode = document->at("Module");
        const std::string name = moduleNode->at("name")->value<std::string>();
        if (name.empty())
            throw stdext::exception("the module name is empty");

        if (auto module = getModule(name)) {
            module->discover(moduleNode);
            return module;
        }
        auto module = std::make_shared<Module>(name);
        // Read before it is listed, so a descriptor that throws here leaves no half-read new
        // module behind.
        module->discover(moduleNode);
        m_modules.push_back(module);
        return module;
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to discover module from file '{}': {}", file, e.what());
        return nullptr;
    }
}

void ModuleManager::autoLoadModules(int limit)
{
    // The scripts that run may discover modules again, which rebuilds the map.
    std::vector<std::shared_ptr<Module>> modules;
    for (const auto& [priority, module] : m_autoLoadModules) {
        // The map is sorted and the limit is inclusive: with limit 100, priorities 50 and 100 are
        // taken and 101 ends the loop.
        if (priority > limit)
            break;
        modules.push_back(module);
    }
    for (const auto& module : modules)
        module->load();
}

void ModuleManager::ensureModuleLoaded(std::string_view name)
{
    // A disabled module passes too, since its load() reports true, so returning from here does not
    // prove that the module is loaded.
    const auto module = getModule(name);
    if (!module || !module->load())
        g_logger.fatal(fmt::format("Unable to load '{}' module", name));
}

void ModuleManager::unloadModules()
{
    // Each unload moves its module to the back of the list.
    const auto modules = m_modules;
    for (const auto& module : modules)
        module->unload();
}

void ModuleManager::reloadModules()
{
    // A module is unloaded only after every loaded module that depends on it;
    // putting each one at the front makes the loads run dependencies first.
    std::deque<std::shared_ptr<Module>> toLoad;
    bool unloadedAny = true;
    // If A depends on B and B is listed first, the first pass skips B and unloads A, and the
    // second unloads B. The queue is then B, A. A pass that unloads nothing ends the loop, so
    // whatever a loaded, non-reloadable module depends on stays loaded.
    while (unloadedAny) {
        unloadedAny = false;
        const auto modules = m_modules;
        for (const auto& module : modules) {
            if (!module->isLoaded() || !module->isReloadable() || module->isDependent())
                continue;
            module->unload();
            toLoad.push_front(module);
            unloadedAny = true;
        }
    }
    for (const auto& module : toLoad)
        module->load();
}

std::shared_ptr<Module> ModuleManager::getModule(std::string_view name) const
{
    const auto it = std::find_if(m_modules.begin(), m_modules.end(),
                                 [name](const auto& module) { return module->getName() == name; });
    return it != m_modules.end() ? *it : nullptr;
}

// The module's loaded flag picks the end of the list, so it must be up to date before this call.
// With A and B loaded in the list B, A, C, loading C gives C, B, A.
void ModuleManager::updateModuleLoadOrder(const std::shared_ptr<Module>& module)
{
    if (const auto it = std::find(m_modules.begin(), m_modules.end(), module); it != m_modules.end())
        m_modules.erase(it);
    if (module->isLoaded())
        m_modules.push_front(module);
    else
        m_modules.push_back(module);
}

std::shared_ptr<Module> ModuleManager::setCurrentModule(std::shared_ptr<Module> module)
{
    return std::exchange(m_currentModule, std::move(module));
}

void ModuleManager::clear()
{
    m_modules.clear();
    m_autoLoadModules.clear();

    if (m_autoReloadCheck)
        m_autoReloadCheck->cancel();
    // The queued events and a running check hold their own share of the state, so dropping the
    // pointer would not stop them; the flag does.
    if (m_autoReload)
        m_autoReload->active = false;
    m_autoReloadCheck.reset();
    m_autoReload.reset();
    m_watchedModules.clear();
    m_autoReloadEnabled = false;
}

void ModuleManager::enableAutoReload()
{
    // The watch list is built once: modules discovered later are not watched until clear() and
    // another call here.
    if (m_autoReloadEnabled)
        return;

    if (g_windowTitle)
        g_windowTitle->setTitle(g_app.getName() + " (LIVE RELOAD ENABLED)");
    m_autoReloadEnabled = true;

    auto state = std::make_shared<AutoReloadState>();
    buildWatchList(*state);
    g_logger.info("Live reload enabled for {} modules", state->watched.size());
    m_autoReload = state;
    m_autoReloadCheck = g_dispatcher.cycleEventEx(
        "ModuleManager::checkForChangedFiles", [state] { checkForChangedFiles(state); }, kAutoReloadCheckDelay);
}

void ModuleManager::buildWatchList(AutoReloadState& state)
{
    // The directory named like the module, whatever directory its descriptor
    // came from.
    const auto modules = m_modules;
    for (const auto& module : modules) {
        if (!module->isReloadable())
            continue;
        ModuleData data{module, {}};
        for (const auto& file : g_resources.listDirectoryFiles("/" + module->getName(), true, false, true)) {
            if (const int64_t time = g_resources.getFileTime(file); time > 0)
                data.files.push_back({file, time});
        }
        if (data.files.empty()) {
            g_logger.warning("ERROR: unable to find any file for module(" + module->getName() + ")");
            continue;
        }
        state.watched.push_back(std::move(data));
        // This strong reference pairs with the weak one in the state and keeps the module's last
        // release off the worker.
        m_watchedModules.push_back(module);
    }
}

void ModuleManager::checkForChangedFiles(const std::shared_ptr<AutoReloadState>& state)
{
    // The exchange tests and claims the flag in one step, so a check that falls due while another
    // is pending does nothing.
    if (!state->active || state->processing.exchange(true))
        return;
    if (!g_asyncDispatcher) {
        // Without a worker nobody else would give the flag back, and every later check would stop
        // above.
        state->processing.exchange(false);
        return;
    }
    g_asyncDispatcher->detach([state] { findChangedFile(state); });
}

void ModuleManager::findChangedFile(const std::shared_ptr<AutoReloadState>& state)
{
    // Cleared on every way out, so a failed check never stops the next ones.
    const ScopeGuard endProcessing([&state] { state->processing.exchange(false); });

    // Only the first changed file counts: the next checks find the others.
    for (auto& data : state->watched) {
        for (auto& file : data.files) {
            const int64_t time = g_resources.getFileTime(file.path);
            if (time <= file.time)
                continue;
            // Stored before the reload is posted, so one change counts once: with 100 stored and
            // 105 found, the next check compares against 105 and stays quiet.
            file.time = time;
            g_dispatcher.addEvent([state, module = data.module] { reloadChangedModule(state, module); });
            return;
        }
    }
}

void ModuleManager::reloadChangedModule(const std::shared_ptr<AutoReloadState>& state,
                                        const std::weak_ptr<Module>& module)
{
    if (!state->active)
        return;
    const auto changed = module.lock();
    if (!changed)
        return;
    g_logger.info("Reloading " + changed->getName());
    // There is no test for being loaded, so a watched module that was not loaded is asked to load
    // as well.
    changed->unload();
    changed->load();
}
