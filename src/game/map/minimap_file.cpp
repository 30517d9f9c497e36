// The minimap's save file: a header, one record per block seen in play with
// the block's zlib-compressed squares, and an end marker. Little-endian.

#include <array>
#include <mutex>

#include <zlib.h>

#include "core/app/logger.h"
#include "core/resources/file_stream.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "game/map/minimap.h"

namespace {

// Converts between the floors' block maps and one byte string. Saving gathers the seen blocks
// under the lock, appends header, records and end marker to a ByteWriter, and writes the finished
// string in one call. Loading walks the same layout through a FileStream and puts each record's
// squares into its block under the lock once they have inflated to full size. Writer and reader
// must agree on field order and widths. Format errors are thrown by the inner steps and logged in
// saveCvmm and loadCvmm.
constexpr std::string_view kMagic = "CVMM";
constexpr std::string_view kDescription = "CVMM 1.0";
constexpr uint16_t kVersion = 1;
// No record can look like the end marker: record coordinates are block corners, multiples of 64 up
// to 1023 * 64 = 65472.
constexpr uint16_t kEndCoordinate = 0xFFFF;
constexpr uint8_t kEndFloor = 0xFF;

// A little-endian byte buffer being written.
class ByteWriter
{
public:
    template<typename T>
    void add(T value)
    {
        // The width of T decides how many bytes are written, lowest first, so callers cast to the
        // field's width: uint16_t(0x1234) becomes 34 12 in hex.
        for (size_t i = 0; i < sizeof(T); ++i)
            m_bytes.push_back(char(uint64_t(value) >> (8 * i)));
    }
    void addBytes(const void* data, size_t length) { m_bytes.append(static_cast<const char*>(data), length); }
    size_t size() const { return m_bytes.size(); }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

struct SeenBlock
{
    uint32_t key;
    uint8_t z;
    // Shared ownership keeps the block alive after the lock is released, even if the minimap drops
    // it meanwhile.
    MinimapBlockPtr block;
};

void writeHeader(ByteWriter& out)
{
    out.addBytes(kMagic.data(), kMagic.size());
    const size_t dataStartAt = out.size();
    out.add(uint16_t(0));
    out.add(kVersion);
    out.add(uint32_t(0));
    out.add(uint16_t(kDescription.size()));
    out.addBytes(kDescription.data(), kDescription.size());
    // The header's length is known only now, so the two bytes reserved after the magic are
    // patched: 4 + 2 + 2 + 4 + 2 + 8 = 22, stored as 16 00 in hex.
    const auto dataStart = uint16_t(out.size());
    out.bytes()[dataStartAt] = char(dataStart & 0xFF);
    out.bytes()[dataStartAt + 1] = char(dataStart >> 8);
}

void readHeader(FileStream& in)
{
    std::array<char, 4> magic{};
    if (in.read(magic.data(), 1, uint32_t(magic.size())) != magic.size() ||
        std::string_view(magic.data(), magic.size()) != kMagic)
        throw stdext::exception("invalid CVMM file");
    const uint16_t dataStart = in.getU16();
    const uint16_t version = in.getU16();
    in.getU32(); // flags: none are defined
    if (version != kVersion)
        throw stdext::exception("CVMM version not supported");
    in.getString(); // description
    // Records are found by the stored offset, not by where the description ended, so a longer
    // header can still be read.
    in.seek(dataStart);
}

// The inflated squares of a record whose compressed bytes were read.
std::array<uint8_t, MinimapBlock::kTileBytes> inflateTiles(const std::vector<uint8_t>& compressed)
{
    std::array<uint8_t, MinimapBlock::kTileBytes> tiles{};
    // Passed in as the room available and returned as the bytes produced: data inflating beyond
    // 12288 bytes fails the call, and shorter data fails the length comparison.
    uLongf length = tiles.size();
    if (uncompress(tiles.data(), &length, compressed.data(), uLong(compressed.size())) != Z_OK ||
        length != tiles.size())
        throw stdext::exception("invalid compressed minimap block");
    return tiles;
}

} // namespace

std::string Minimap::encodeCvmm()
{
    // The blocks are gathered under the lock and compressed outside it, so
    // path-finding readers wait only for the gathering.
    std::vector<SeenBlock> seen;
    {
        std::lock_guard lock(m_lock);
        for (size_t z = 0; z < m_tileBlocks.size(); ++z) {
            for (const auto& [key, block] : m_tileBlocks[z]) {
                if (block->wasSeen())
                    seen.push_back({key, uint8_t(z), block});
            }
        }
    }
    ByteWriter out;
    writeHeader(out);
    for (const SeenBlock& entry : seen) {
        const Point topLeft = topLeftOf(entry.key);
        const std::vector<uint8_t>& compressed = entry.block->compressedTiles();
        out.add(uint16_t(topLeft.x));
        out.add(uint16_t(topLeft.y));
        out.add(entry.z);
        out.add(uint16_t(compressed.size()));
        out.addBytes(compressed.data(), compressed.size());
    }
    out.add(kEndCoordinate);
    out.add(kEndCoordinate);
    out.add(kEndFloor);
    return std::move(out.bytes());
}

void Minimap::saveCvmm(const std::string& fileName)
{
    try {
        // Built whole in memory and written by replacing the old file, so a
        // failed save leaves the last good one.
        const std::string bytes = encodeCvmm();
        if (!g_resources.writeFileBuffer(fileName, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         uint32_t(bytes.size())))
            throw stdext::exception(fmt::format("unable to write '{}'", fileName));
    } catch (const std::exception& e) {
        g_logger.error("Failed to save CVMM minimap: {}", e.what());
    }
}

void Minimap::decodeCvmm(FileStream& in)
{
    readHeader(in);
    const uLong maxLength = compressBound(MinimapBlock::kTileBytes);
    while (true) {
        const uint16_t x = in.getU16();
        const uint16_t y = in.getU16();
        const uint8_t z = in.getU8();
        // A floor the minimap does not have also ends the reading, without an error.
        if ((x == kEndCoordinate && y == kEndCoordinate && z == kEndFloor) || !hasFloor(z))
            return;
        // This must stay outside the lock taken below, because getBlock locks for itself.
        const MinimapBlockPtr block = getBlock(Position(x, y, z));
        const uint16_t length = in.getU16();
        if (length == 0 || length > maxLength || in.size() - in.tell() < length)
            throw stdext::exception("invalid compressed minimap block length");
        std::vector<uint8_t> compressed(length);
        in.read(compressed.data(), 1, length);
        const auto tiles = inflateTiles(compressed);
        std::lock_guard lock(m_lock);
        block->replaceTiles(tiles.data(), std::move(compressed));
    }
}

// Records are merged into the blocks already held, replacing those they name, so a false result
// can still leave part of the file loaded.
bool Minimap::loadCvmm(const std::string& fileName)
{
    try {
        const FileStreamPtr in = g_resources.openFile(fileName);
        if (!in)
            throw stdext::exception("unable to open file");
        in->cache();
        decodeCvmm(*in);
        in->close();
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load CVMM minimap: {}", e.what());
        return false;
    }
}
