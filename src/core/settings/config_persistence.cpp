#include "core/settings/config_persistence.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/encoding.h"

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(size_t(written));
    }
    return true;
}

// Makes the rename itself durable. The target is already replaced when this
// runs, so a directory that cannot be synced is not a failed save.
void syncDirectory(const fs::path& directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("unable to read existing settings");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw std::runtime_error("unable to read existing settings");
    return text;
}

void addCopies(const CVMLNodePtr& merged, const CVMLNodePtr& source, const std::unordered_set<std::string>& ownedKeys,
               bool owned, bool untaggedOnly)
{
    if (!source)
        return;
    for (const auto& child : source->allChildren()) {
        if (untaggedOnly && !child->tag().empty())
            continue;
        if (ownedKeys.contains(child->tag()) == owned)
            merged->addChild(child->clone());
    }
}

} // namespace

namespace ConfigPersistence {

fs::path settingsPath(const std::string& fileName)
{
    if (!stdext::is_valid_utf8(fileName))
        throw std::runtime_error("settings path is not valid UTF-8");
    if (fileName.find('\0') != std::string::npos)
        throw std::runtime_error("invalid settings path");
    const fs::path name(std::u8string(fileName.begin(), fileName.end()));
    // A leading "/" is a root directory and only anchors the name in the
    // write directory; a drive or share would leave it.
    if (name.has_root_name())
        throw std::runtime_error("invalid settings path");
    const fs::path relative = name.relative_path().lexically_normal();
    if (relative.empty() || !relative.has_filename() || relative == ".")
        throw std::runtime_error("invalid settings path");
    for (const auto& component : relative) {
        if (component == "..")
            throw std::runtime_error("invalid settings path");
    }

    const std::string& writeDir = g_resources.getWriteDir();
    if (writeDir.empty())
        throw std::runtime_error("no write directory is set");
    return fs::path(std::u8string(writeDir.begin(), writeDir.end())) / relative;
}

CVMLNodePtr mergeCharacters(const CVMLNodePtr& disk, const CVMLNodePtr& memory, int32_t depth,
                            const std::unordered_set<std::string>& ownedKeys, const std::string& tag)
{
    if (!disk && !memory)
        return nullptr;

    auto merged = CVMLNode::create(tag, true);
    // The node's own value follows the same ownership as its entries; the
    // other side stands in when the owning side has no such node.
    const bool owned = ownedKeys.contains(tag);
    const CVMLNodePtr& valueSource = owned ? (memory ? memory : disk) : (disk ? disk : memory);
    merged->setValue(valueSource->rawValue());

    if (depth < 2) {
        addCopies(merged, disk, ownedKeys, false, false);
        addCopies(merged, memory, ownedKeys, true, false);
        return merged;
    }

    // List items have no tag to pair them by: they are entries of this level.
    addCopies(merged, disk, ownedKeys, false, true);
    addCopies(merged, memory, ownedKeys, true, true);

    std::vector<std::string> tags;
    std::unordered_set<std::string> seen;
    for (const auto& side : {disk, memory}) {
        if (!side)
            continue;
        for (const auto& child : side->children()) {
            if (!child->tag().empty() && seen.insert(child->tag()).second)
                tags.push_back(child->tag());
        }
    }
    for (const auto& childTag : tags) {
        auto child = mergeCharacters(disk ? disk->get(childTag) : nullptr, memory ? memory->get(childTag) : nullptr,
                                     depth - 1, ownedKeys, childTag);
        if (child)
            merged->addChild(child);
    }
    return merged;
}

bool writeSnapshot(const SaveJob& job)
{
    fs::path pending;
    try {
        const auto snapshot = CVMLDocument::parseText(job.text, "settings snapshot");

        if (!job.mergeDepths.empty() && fs::exists(job.target)) {
            const auto disk = CVMLDocument::parseText(readWholeFile(job.target), "existing settings");
            const std::unordered_set<std::string> ownedKeys(job.ownedKeys.begin(), job.ownedKeys.end());
            for (const auto& [key, depth] : job.mergeDepths) {
                const auto memoryNode = snapshot->get(key);
                const auto merged = mergeCharacters(disk->get(key), memoryNode, depth, ownedKeys, key);
                if (memoryNode)
                    snapshot->removeChild(memoryNode);
                if (merged)
                    snapshot->addChild(merged);
            }
        }

        const std::string text = snapshot->emit();

        const auto nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
        pending = job.target;
        pending += ".pending-" + std::to_string(nanos.count());

        const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("unable to write settings snapshot");
        // A file the user made private stays private.
        struct stat existing
        {
        };
        if (::stat(job.target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(fd, existing.st_mode & 07777);
        // The data must be on disk before the rename makes it the settings file.
        if (!writeAll(fd, text) || ::fsync(fd) != 0) {
            ::close(fd);
            throw std::runtime_error("unable to write settings snapshot");
        }
        if (::close(fd) != 0)
            throw std::runtime_error("unable to close settings snapshot");
        if (::rename(pending.c_str(), job.target.c_str()) != 0)
            throw std::runtime_error("unable to replace settings file");
        syncDirectory(job.target.parent_path());
        return true;
    } catch (const std::exception& error) {
        if (!pending.empty()) {
            std::error_code ignored;
            fs::remove(pending, ignored);
        }
        g_logger.error("Unable to save settings snapshot: {}", error.what());
        return false;
    }
}

} // namespace ConfigPersistence
