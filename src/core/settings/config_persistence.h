#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/cvml/cvml_declarations.h"

// How a settings document reaches the disk when it is merged with the file
// there, or written from a worker thread: through a temporary file beside the
// target that is synced and then renamed over it (posix::writeFileAtomically).
namespace ConfigPersistence {

// Top-level key to merge with the file on disk, and how deep.
using MergeDepths = std::map<std::string, int32_t>;

// One write. It holds copies only, so the document may change meanwhile.
struct SaveJob
{
    std::filesystem::path target;
    std::string text;
    MergeDepths mergeDepths;
    std::vector<std::string> ownedKeys;
};

// The real path of a settings file in the write directory. Throws
// std::runtime_error for a name that is not UTF-8, names a drive, names no
// file, or climbs out of the write directory ("invalid settings path").
std::filesystem::path settingsPath(const std::string& fileName);

// Merges the job's text with the file on disk as its merge depths ask and
// replaces the target atomically. Failures are logged and leave the target as
// it was; gives false then.
bool writeSnapshot(const SaveJob& job);

// One merged entry: the children this process owns come from memory, the
// others from disk, down to the depth; null when neither node exists.
CVMLNodePtr mergeCharacters(const CVMLNodePtr& disk, const CVMLNodePtr& memory, int32_t depth,
                            const std::unordered_set<std::string>& ownedKeys, const std::string& tag);

} // namespace ConfigPersistence
