/*
 * Keeps the start-up arguments, answers build and platform queries from fixed or compile-time
 * values, and settles the texture-loading mode and the worker count. The arguments are held in two
 * forms: one string, which init searches for an option, and the list, from which restart takes the
 * new process's options.
 */
#include "core/app/application.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "build_commit.h"
#include "core/stdext/string.h"

#ifndef CORVANTH_BUILD_TYPE
#define CORVANTH_BUILD_TYPE "Release"
#endif

Application::~Application() = default;

void Application::setStartupArgs(std::vector<std::string> args)
{
    // Cleared so that a second call replaces the options; an empty list or a lone program path
    // leaves them empty.
    m_startupOptions.clear();
    for (size_t i = 1; i < args.size(); ++i) {
        m_startupOptions += ' ';
        m_startupOptions += args[i];
    }
    m_startupArgs = std::move(args);
}

std::string Application::getOs()
{
    return "linux";
}

std::string Application::getVersion()
{
    return "1.0.59";
}

std::string Application::getBuildRevision()
{
    return "0.938";
}

std::string Application::getBuildType()
{
    return CORVANTH_BUILD_TYPE;
}

std::string Application::getBuildArch()
{
#if defined(__x86_64__)
    return "x64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "x86";
#else
    return "unknown";
#endif
}

std::string Application::getBuildDate()
{
    // The compiler pads a one-digit day with a blank ("Dec  7 2026"): keep one
    // blank between the parts.
    std::istringstream in(__DATE__);
    std::string month, day, year;
    in >> month >> day >> year;
    return month + ' ' + day + ' ' + year;
}

std::string Application::getBuildCompiler()
{
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "gcc " __VERSION__;
#else
    return "unknown";
#endif
}

std::string Application::getBuildCommit()
{
    return CORVANTH_BUILD_COMMIT;
}

void GraphicalApplication::setTargetFps(uint16_t targetFps)
{
    if (m_graphicsFrameCounter.getTargetFps() != targetFps)
        m_graphicsFrameCounter.setTargetFps(targetFps);
}

void GraphicalApplication::setLoadingAsyncTexture(bool loadingAsync)
{
    // Without draw events the request is stored unchanged; the protobuf rule applies only to calls
    // made once they are set.
    if (!m_drawEvents) {
        m_loadingAsyncTexture = loadingAsync;
        return;
    }
    m_loadingAsyncTexture = loadingAsync || m_drawEvents->isUsingProtobuf();
    // Passes on the effective value: a request for false still reports true with protobuf.
    m_drawEvents->onLoadingAsyncTextureChanged(m_loadingAsyncTexture);
}

bool GraphicalApplication::isLoadingAsyncTexture()
{
    return m_loadingAsyncTexture || (m_drawEvents && m_drawEvents->isLoadingAsyncTexture());
}

unsigned threadCountFor(unsigned hardwareThreads)
{
    // The zero test keeps the unsigned subtraction from wrapping, which would clamp to 12: 0 gives
    // 2, 8 gives 7, 32 gives 12.
    const unsigned count = hardwareThreads > 0 ? hardwareThreads - 1 : 0;
    return std::clamp(count, 2u, 12u);
}

unsigned getThreadCount()
{
    return threadCountFor(std::thread::hardware_concurrency());
}
