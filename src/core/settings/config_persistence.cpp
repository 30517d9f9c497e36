/*
 * Turns a settings name into a path inside the write directory and writes document snapshots
 * there, merged with the existing file if asked. writeSnapshot parses the job's text, replaces
 * each key listed in the merge depths by the result of mergeCharacters, and hands the emitted text
 * to the atomic write. It works on the job and on trees it parses itself, so it can run on a
 * worker thread. Helpers report trouble by throwing, and writeSnapshot turns that into a log line
 * and false.
 */
#include "core/settings/config_persistence.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/app/logger.h"
#include "core/base/posix_file.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/encoding.h"

namespace fs = std::filesystem;

namespace {

// What a failed step of the replacing write means for the settings.
const char* replaceFailure(posix::FileWriteStep step)
{
    switch (step) {
        case posix::FileWriteStep::Create:
        case posix::FileWriteStep::Write:
            return "unable to write settings snapshot";
        case posix::FileWriteStep::Close:
            return "unable to close settings snapshot";
        case posix::FileWriteStep::Publish:
            return "unable to replace settings file";
    }
    return "unable to write settings snapshot";
}

std::string readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("unable to read existing settings");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A read error also ends the iterators, so without this test a truncated text would pass for
    // the whole file and be merged.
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
        // With owned true only tags in ownedKeys pass, with false only the others, so two calls
        // with opposite flags split the entries between memory and disk without overlap. Clones
        // leave the source trees intact.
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
    // File system calls take a NUL as the end of the name, so the file opened would differ from
    // the name checked.
    if (fileName.find('\0') != std::string::npos)
        throw std::runtime_error("invalid settings path");
    const fs::path name(std::u8string(fileName.begin(), fileName.end()));
    // A leading "/" is a root directory and only anchors the name in the
    // write directory; a drive or share would leave it.
    if (name.has_root_name())
        throw std::runtime_error("invalid settings path");
    // Normalizing first folds inner steps: "a/../b" becomes "b" and is accepted, while "a/../../b"
    // becomes "../b" and is refused below. "a/.." becomes ".", and "dir/" has no file name; both
    // are refused here.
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

    // Last level: whole entries are taken by their own tag. An owned entry missing from memory is
    // not restored from disk, so its removal lasts, and a stale memory copy of another's entry is
    // ignored.
    if (depth < 2) {
        addCopies(merged, disk, ownedKeys, false, false);
        addCopies(merged, memory, ownedKeys, true, false);
        return merged;
    }

    // List items have no tag to pair them by: they are entries of this level.
    addCopies(merged, disk, ownedKeys, false, true);
    // Untagged items count under the empty tag, so they come from disk unless ownedKeys contains
    // an empty string.
    addCopies(merged, memory, ownedKeys, true, true);

    std::vector<std::string> tags;
    std::unordered_set<std::string> seen;
    // Collects the tags of both sides, disk first, each once, so that an entry present on both is
    // merged once instead of added twice.
    for (const auto& side : {disk, memory}) {
        if (!side)
            continue;
        for (const auto& child : side->children()) {
            if (!child->tag().empty() && seen.insert(child->tag()).second)
                tags.push_back(child->tag());
        }
    }
    for (const auto& childTag : tags) {
        // With depth 2 and "A" owned, a child "w" holding "A" and "B" on both sides is merged at
        // depth 1: its "A" comes from memory and its "B" from disk.
        auto child = mergeCharacters(disk ? disk->get(childTag) : nullptr, memory ? memory->get(childTag) : nullptr,
                                     depth - 1, ownedKeys, childTag);
        if (child)
            merged->addChild(child);
    }
    return merged;
}

bool writeSnapshot(const SaveJob& job)
{
    try {
        // Parsing the text again gives this thread its own tree, which the merge below can change
        // freely.
        const auto snapshot = CVMLDocument::parseText(job.text, "settings snapshot");

        if (!job.mergeDepths.empty() && fs::exists(job.target)) {
            // An existing file that cannot be read or parsed throws here, before the write, so it
            // is not replaced.
            const auto disk = CVMLDocument::parseText(readWholeFile(job.target), "existing settings");
            const std::unordered_set<std::string> ownedKeys(job.ownedKeys.begin(), job.ownedKeys.end());
            for (const auto& [key, depth] : job.mergeDepths) {
                const auto memoryNode = snapshot->get(key);
                const auto merged = mergeCharacters(disk->get(key), memoryNode, depth, ownedKeys, key);
                // The memory version leaves before the merged one enters, or the key would appear
                // twice. Keys without a merge depth stay as memory has them.
                if (memoryNode)
                    snapshot->removeChild(memoryNode);
                if (merged)
                    snapshot->addChild(merged);
            }
        }

        posix::FileWriteStep failedStep{};
        // A true result means failure; failedStep then selects the message.
        if (posix::writeFileAtomically(job.target, snapshot->emit(), {}, &failedStep))
            throw std::runtime_error(replaceFailure(failedStep));
        return true;
    } catch (const std::exception& error) {
        g_logger.error("Unable to save settings snapshot: {}", error.what());
        return false;
    }
}

} // namespace ConfigPersistence
