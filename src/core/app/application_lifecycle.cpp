// The life cycle shared by every application: start-up of the core
// subsystems, exit, close with the scripts' veto, restart, signals, and the
// shut-down in the reverse order.

#include <algorithm>
#include <csignal>
#include <locale>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/base/clock.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"

namespace {

// Written by the signal handler, which may do nothing but store lock-free
// atomics; the main thread's poll turns a pending signal into a close.
std::atomic<bool> s_signaled{false};
std::atomic<bool> s_signalPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void installSignalHandlers(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The options as the log shows them: the value after "--encrypt" is a
// password and never reaches the log.
std::string loggedOptions(const std::vector<std::string>& args)
{
    std::string text;
    for (size_t i = 1; i < args.size(); ++i) {
        text += ' ';
        text += args[i - 1] == "--encrypt" ? "***" : args[i];
    }
    return text;
}

} // namespace

void Application::init(std::vector<std::string> args, std::unique_ptr<ApplicationContext> context)
{
    m_appContext = std::move(context);
    installSignalHandlers(&Application::exitSignalHandler);
    std::locale::global(std::locale::classic());

    g_dispatcher.init();
    g_textDispatcher.init();
    g_mainDispatcher.init();

    setStartupArgs(std::move(args));
    if (!m_startupOptions.empty())
        g_logger.info("Startup options: {}", loggedOptions(m_startupArgs));
    if (m_startupOptions.find("-mobile") != std::string::npos)
        g_platform.setDevice(Device{DeviceMobile, OsAndroid});

    g_configs.init();
    if (m_layers.script) {
        m_layers.script->init();
        registerLuaFunctions();
    }
    if (m_layers.network)
        m_layers.network->init();
}

void Application::registerLuaFunctions()
{
    if (m_layers.script)
        m_layers.script->registerFunctions();
}

void Application::exitSignalHandler(int signal)
{
    if (signal != SIGINT && signal != SIGTERM)
        return;
    if (s_signaled.load() || g_app.isStopping() || g_app.isTerminated())
        return;
    s_signaled.store(true);
    s_signalPending.store(true);
}

void Application::pollSignals()
{
    if (s_signalPending.exchange(false))
        g_dispatcher.addEvent([] { g_app.close(); });
}

void Application::exit()
{
    if (m_layers.script)
        m_layers.script->raiseAppEvent("onExit");
    m_stopping = true;
}

void Application::close()
{
    if (m_layers.script && m_layers.script->raiseAppEvent("onClose"))
        return;
    exit();
}

void Application::restart()
{
    if (m_layers.script)
        m_layers.script->raiseAppEvent("onRestart");
    // The program path goes first by itself: the new process gets the same
    // options after it. Whether it starts or not, this one ends.
    const std::vector<std::string> options(m_startupArgs.begin() + std::min<size_t>(1, m_startupArgs.size()),
                                           m_startupArgs.end());
    g_platform.spawnProcess(g_resources.getExecutablePath(), options);
    exit();
}

void Application::poll()
{
    g_clock.update();
    if (m_layers.network)
        m_layers.network->poll();
    g_dispatcher.poll();
    // What the dispatcher's events wrote leaves in this pass.
    if (m_layers.network)
        m_layers.network->poll();
    g_clock.update();
}

void Application::deinit()
{
    if (m_layers.script)
        m_layers.script->raiseAppEvent("onTerminate");
    poll();
    Application::poll();

    g_textDispatcher.shutdown();
    g_dispatcher.shutdown();
    g_mainDispatcher.shutdown();

    if (m_layers.script) {
        m_layers.script->unloadModules();
        m_layers.script->collectGarbage();
    }
}

void Application::terminate()
{
    // Work still queued on the pool (settings saves, screenshots) writes
    // through the settings and the file system: it finishes first.
    if (g_asyncDispatcher && !g_asyncDispatcher->isWorkerThread())
        g_asyncDispatcher->wait();
    if (m_layers.network)
        m_layers.network->terminate();
    g_configs.terminate();
    g_resources.terminate();
    if (m_layers.script)
        m_layers.script->terminate();
    g_asyncDispatcher.reset();
    m_terminated = true;
    installSignalHandlers(SIG_DFL);
}
