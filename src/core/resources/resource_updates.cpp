// Self-update: downloaded files and executables written into the work
// directory, and the launcher that runs the newest copy of the executable.

#include "core/resources/resource_manager.h"

#include <algorithm>

#include <cstdint>
#include <filesystem>

#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/base/posix_file.h"
#include "core/resources/download_store.h"
#include "core/resources/executable_copies.h"
#include "core/stdext/time.h"

namespace {

// Shorter names cannot name an executable download.
constexpr size_t kMinExecutableNameLength = 3;

// An update name, less its one leading "/", must stay inside the work
// directory: still absolute, a backslash or a ".." would take it elsewhere.
bool isUpdateName(std::string_view name)
{
    return !name.starts_with('/') && name.find('\\') == std::string_view::npos && isConfinedWriteName(name);
}

bool writeUpdatedFile(ResourceManager& resources, std::string_view name)
{
    const std::string key(DownloadStore::keyOf(name));
    if (!isUpdateName(key)) {
        g_logger.error("Cannot write file: {}: the name leaves the work directory", key);
        return false;
    }
    const auto download = findTrustedDownload(key);
    if (!download) {
        if (findDownload(key))
            g_logger.error("Cannot update file: {}: it was not downloaded over https", key);
        else
            g_logger.error("Cannot find file: {} in downloads", key);
        return false;
    }
    // A 32-bit count would cut the file short.
    if (download->size() > UINT32_MAX ||
        !resources.writeFileBuffer(key, reinterpret_cast<const uint8_t*>(download->data()), uint32_t(download->size()),
                                   true)) {
        g_logger.error("Cannot write file: {}", key);
        return false;
    }
    return true;
}

} // namespace

bool ResourceManager::launchCorrect(const std::vector<std::string>& args)
{
    if (m_executablePath.empty())
        return false;
    const ExecutableCopies copies(m_executablePath);
    const auto choice = copies.choose();
    if (!choice)
        return false;

    const bool startsOther = choice->newest != copies.executable();
    // The copy gets this run's options; its own path goes first by itself.
    const std::vector<std::string> options(args.begin() + std::min<size_t>(1, args.size()), args.end());
    // Nothing is removed before the copy runs: one that cannot start leaves
    // every file as it was, and this process goes on.
    if (startsOther && !g_platform.spawnProcess(choice->newest.string(), options)) {
        g_logger.error("Unable to start '{}', going on with '{}'", choice->newest.string(), m_executablePath);
        return false;
    }
    ExecutableCopies::remove(choice->older);
    return startsOther;
}

bool ResourceManager::updateFiles(const std::set<std::string>& names)
{
    g_logger.info("Updating client, {} files", names.size());
    return writeInWorkDir([&] {
        bool allWritten = true;
        for (const auto& name : names) {
            if (!name.empty())
                allWritten = writeUpdatedFile(*this, name) && allWritten;
        }
        return allWritten;
    });
}

bool ResourceManager::updateExecutable(std::string_view name)
{
    if (name.size() < kMinExecutableNameLength) {
        g_logger.error("Invalid executable name");
        return false;
    }
    const std::string key(DownloadStore::keyOf(name));
    const auto download = findTrustedDownload(key);
    if (!download) {
        if (findDownload(key))
            g_logger.error("Cannot update the executable: {} was not downloaded over https", key);
        else
            g_logger.error("Cannot find executable: {} in downloads", key);
        return false;
    }
    if (m_executablePath.empty()) {
        g_logger.error("Cannot update the executable: its own path is unknown");
        return false;
    }

    const std::string newName = ExecutableCopies(m_executablePath).copyName(stdext::time());
    g_logger.info("Updating binary file: {}", newName);
    return writeInWorkDir([&] {
        const auto target = std::filesystem::path(writeTargetDir()) / newName;
        const auto error = posix::writeFileAtomically(target, *download, {.executable = true});
        if (error)
            g_logger.error("Can't open {} for writing: {}", newName, error.message());
        return !error;
    });
}
