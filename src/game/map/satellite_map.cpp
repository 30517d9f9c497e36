// The satellite map's index: chunk file names, the folder scan and the
// floors and levels of detail it holds.

#include "game/map/satellite_map.h"

#include <algorithm>
#include <limits>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/string.h"

namespace {

constexpr std::string_view kChunkSuffix = ".bmp.lzma";
// The length of the suffix alone; a shorter name cannot contain it.
constexpr size_t kShortestName = 9;
// A longer run of letters is cut here, and the name is then refused because a letter stands where
// the hyphen should.
constexpr size_t kLongestKind = 15;

// A decimal integer as the chunk names write it: optional leading white
// space and sign, then at least one digit. A number that does not fit is
// refused.
std::optional<int32_t> readInteger(std::string_view text, size_t& at)
{
    while (at < text.size() && stdext::is_space(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    const size_t digits = at;
    int64_t value = 0;
    // 2^31, the magnitude of the lowest int32_t: "-2147483648" is accepted, "2147483648" is not.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    while (at < text.size() && stdext::is_digit(text[at])) {
        value = value * 10 + (text[at++] - '0');
        // Tested after each digit, so even an endless row of digits cannot overflow the 64-bit
        // value.
        if (value > kLimit)
            return std::nullopt;
    }
    // The first half refuses a bare sign or no number at all.
    if (at == digits || (!negative && value == kLimit))
        return std::nullopt;
    return int32_t(negative ? -value : value);
}

// Steps over one hyphen. A second one is left for readInteger() as a sign, so "-16--2" reads as 16
// and -2.
bool readHyphen(std::string_view text, size_t& at)
{
    if (at >= text.size() || text[at] != '-')
        return false;
    ++at;
    return true;
}

bool isLevelOfDetail(int32_t lod)
{
    return std::find(std::begin(SatelliteMap::kLevelsOfDetail), std::end(SatelliteMap::kLevelsOfDetail), lod) !=
           std::end(SatelliteMap::kLevelsOfDetail);
}

} // namespace

// Reads from the left and stops after the floor: "satellite-16-32-5-7.bmp.lzma" gives level 16, x
// 32, y 5, floor 7. Whatever follows the floor is ignored, as the suffix is only searched for.
std::optional<SatelliteChunkName> SatelliteMap::parseChunkName(std::string_view name)
{
    if (name.size() < kShortestName || name.find(kChunkSuffix) == std::string_view::npos)
        return std::nullopt;
    size_t at = 0;
    while (at < name.size() && at < kLongestKind && name[at] >= 'a' && name[at] <= 'z')
        ++at;
    const std::string_view kind = name.substr(0, at);
    if (kind.empty() || !readHyphen(name, at))
        return std::nullopt;
    int32_t fields[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        const auto value = readInteger(name, at);
        // The hyphen after the floor is optional: the floor is the last field.
        if (!value || (i < 3 && !readHyphen(name, at)))
            return std::nullopt;
        fields[i] = *value;
    }
    SatelliteChunkName chunk;
    chunk.key = {fields[0], fields[1], fields[2], fields[3]};
    if (kind == "satellite")
        chunk.satellite = true;
    else if (kind != "minimap")
        return std::nullopt;
    // With levels limited to 16, 32 and 64, indexKey() gives each floor and level its own number:
    // floor 7 at level 32 is 732.
    if (!isLevelOfDetail(chunk.key.lod) || chunk.key.z < 0 || chunk.key.z > kLastFloor)
        return std::nullopt;
    return chunk;
}

// Scans a folder once and keeps the list while the same folder is asked for, so files added later
// stay unnoticed until clear() or a change of folder.
void SatelliteMap::buildFileCache(const std::string& folder)
{
    // An empty optional equals no string, so the first call always scans, even for an empty folder
    // name.
    if (folder == m_cachedFolder)
        return;
    m_fileCache.clear();
    m_cachedFolder = folder;
    for (const std::string& name : g_resources.listDirectoryFiles(folder)) {
        if (const auto chunk = parseChunkName(name))
            m_fileCache.push_back({chunk->key, folder + "/" + name, chunk->satellite});
    }
    g_logger.debug("SatelliteMap: scanned {} chunk files from '{}'", m_fileCache.size(), folder);
}

// Maps and indexes go together, because the indexes list keys of the maps. The file list stays.
void SatelliteMap::dropChunks()
{
    m_satelliteChunks.clear();
    m_satelliteIndex.clear();
    m_minimapChunks.clear();
    m_minimapIndex.clear();
}

void SatelliteMap::clear()
{
    dropChunks();
    m_fileCache.clear();
    // Without this the next buildFileCache() for the same folder would return early and leave the
    // list empty.
    m_cachedFolder.reset();
}

// Clearing first forces a fresh scan, unlike a repeated loadFloors().
int SatelliteMap::loadDirectory(const std::string& folder)
{
    clear();
    return loadFloors(folder, 0, kLastFloor);
}

// Adds floors to those already indexed from the same folder and returns how many chunks are new,
// so repeating a call returns 0.
int SatelliteMap::loadFloors(const std::string& folder, int firstFloor, int lastFloor)
{
    // Must precede buildFileCache(), which overwrites the folder name compared here; otherwise
    // chunks of two folders would mix.
    if (folder != m_cachedFolder)
        dropChunks();
    buildFileCache(folder);
    int count = 0;
    for (const FileEntry& entry : m_fileCache) {
        if (entry.key.z < firstFloor || entry.key.z > lastFloor)
            continue;
        ChunkMap& chunks = entry.satellite ? m_satelliteChunks : m_minimapChunks;
        ChunkIndex& index = entry.satellite ? m_satelliteIndex : m_minimapIndex;
        // A chunk already present keeps its entry with any texture made for it, and its key is not
        // listed twice. New entries start without a texture.
        if (!chunks.try_emplace(entry.key, ChunkInfo{entry.path, nullptr, false}).second)
            continue;
        index[indexKey(entry.key.z, entry.key.lod)].push_back(entry.key);
        ++count;
    }
    if (count > 0)
        g_logger.debug("SatelliteMap: indexed {} chunks (floors {}-{}) from '{}'", count, firstFloor, lastFloor,
                       folder);
    return count;
}

bool SatelliteMap::hasChunks(const ChunkIndex& index, int z)
{
    if (z < 0 || z > kLastFloor)
        return false;
    // Finding the key is enough: loadFloors() makes an index entry only together with its first
    // chunk.
    return std::any_of(std::begin(kLevelsOfDetail), std::end(kLevelsOfDetail),
                       [&](int32_t lod) { return index.contains(indexKey(z, lod)); });
}

bool SatelliteMap::hasChunksForFloor(int z) const
{
    return hasChunks(m_satelliteIndex, z);
}

// Looks from the given floor down to the surface: for floor 5 it tries 5, 6 and 7. Floors below
// the surface have no such view.
bool SatelliteMap::hasChunksForView(int z) const
{
    if (z > kSurfaceFloor)
        return false;
    // No floor lies above floor 0.
    for (int floor = std::max(z, 0); floor <= kSurfaceFloor; ++floor) {
        if (hasChunksForFloor(floor))
            return true;
    }
    return false;
}

bool SatelliteMap::hasMinimapChunksForFloor(int z) const
{
    return hasChunks(m_minimapIndex, z);
}

// The pointer goes into a flat_hash_map, whose entries move when it grows: do not keep it across a
// load or clear.
const SatelliteMap::ChunkInfo* SatelliteMap::findChunk(const SatelliteChunkKey& key, bool satellite) const
{
    const ChunkMap& chunks = satellite ? m_satelliteChunks : m_minimapChunks;
    const auto it = chunks.find(key);
    return it == chunks.end() ? nullptr : &it->second;
}
