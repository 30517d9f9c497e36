// The minimap's save file. A model of the format, written apart from the
// reader, walks the records and inflates each with zlib: the reader must
// refuse the files the model refuses, with the model's error, and leave the
// blocks the model predicts (on a refusal, those of the records before the
// failing one, plus that record's block, made empty). A file that loads
// saves and loads again to the same squares, every block of it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <zlib.h>

#include "core/resources/file_stream.h"
#include "fuzz_check.h"
#include "game/map/minimap.h"
#include "game/session/game_config.h"

namespace {

using Squares = std::map<std::pair<int, uint64_t>, std::string>;

// Every block's tile bytes, keyed by floor and top-left square.
Squares squaresOf(const Minimap& minimap)
{
    Squares squares;
    for (int z = 0; z <= g_gameConfig.getMapMaxZ(); ++z) {
        for (const auto& [topLeft, block] : minimap.getBlocks(uint8_t(z))) {
            const auto* bytes = reinterpret_cast<const char*>(block->getTiles().data());
            squares[{z, uint64_t(topLeft.y) << 32 | uint32_t(topLeft.x)}] =
                std::string(bytes, MinimapBlock::kTileBytes);
        }
    }
    return squares;
}

Squares::key_type keyOf(int z, int x, int y)
{
    constexpr int kSide = MinimapBlock::kSide;
    return {z, uint64_t(y / kSide * kSide) << 32 | uint32_t(x / kSide * kSide)};
}

// The bytes of a block of null tiles.
std::string nullBlock()
{
    const MinimapTile null;
    std::string bytes;
    for (int i = 0; i < MinimapBlock::kTileCount; ++i)
        bytes += {char(null.flags), char(null.color), char(null.speed)};
    return bytes;
}

// The whole stream inflated when it makes exactly one block's bytes; the
// output has room for one byte more so that a longer stream shows.
std::optional<std::string> inflateBlock(std::string_view data)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    std::string out(MinimapBlock::kTileBytes + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != MinimapBlock::kTileBytes)
        return std::nullopt;
    out.resize(produced);
    return out;
}

// What a load of the bytes must leave and say.
struct Prediction
{
    Squares squares;
    std::string error;       // empty when the file loads
    bool exactError = false; // the reader's own text rather than the stream's
};

class FormatModel
{
public:
    explicit FormatModel(std::string_view bytes) : m_bytes(bytes) {}

    Prediction predict()
    {
        if (readHeader())
            readRecords();
        return std::move(m_prediction);
    }

private:
    std::optional<uint32_t> take(size_t size)
    {
        if (m_bytes.size() - m_pos < size)
            return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint32_t(uint8_t(m_bytes[m_pos + i])) << (8 * i);
        m_pos += size;
        return value;
    }

    bool refuse(const char* error, bool exact)
    {
        m_prediction.error = error;
        m_prediction.exactError = exact;
        return false;
    }

    bool readHeader()
    {
        if (m_bytes.substr(0, 4) != "CVMM")
            return refuse("invalid CVMM file", true);
        m_pos = 4;
        const auto dataStart = take(2);
        const auto version = take(2);
        const auto flags = take(4);
        if (!dataStart || !version || !flags)
            return refuse("read failed", false);
        if (*version != 1)
            return refuse("CVMM version not supported", true);
        const auto descriptionLength = take(2);
        if (!descriptionLength)
            return refuse("read failed", false);
        if (m_bytes.size() - m_pos < *descriptionLength)
            return refuse("Read failed", false);
        if (*dataStart > m_bytes.size())
            return refuse("seek failed", false);
        m_pos = *dataStart;
        return true;
    }

    void readRecords()
    {
        const uint32_t bound = compressBound(MinimapBlock::kTileBytes);
        while (true) {
            const auto x = take(2);
            const auto y = take(2);
            const auto z = take(1);
            if (!x || !y || !z) {
                refuse("read failed", false);
                return;
            }
            if ((*x == 0xFFFF && *y == 0xFFFF && *z == 0xFF) || *z > g_gameConfig.getMapMaxZ())
                return;
            std::string& block =
                m_prediction.squares.try_emplace(keyOf(int(*z), int(*x), int(*y)), nullBlock()).first->second;
            const auto length = take(2);
            if (!length) {
                refuse("read failed", false);
                return;
            }
            if (*length == 0 || *length > bound || m_bytes.size() - m_pos < *length) {
                refuse("invalid compressed minimap block length", true);
                return;
            }
            const std::optional<std::string> tiles = inflateBlock(m_bytes.substr(m_pos, *length));
            m_pos += *length;
            if (!tiles) {
                refuse("invalid compressed minimap block", true);
                return;
            }
            block = *tiles;
        }
    }

    std::string_view m_bytes;
    size_t m_pos = 0;
    Prediction m_prediction;
};

// The error text of a load that failed, empty when it succeeded.
std::string load(Minimap& minimap, std::string_view bytes)
{
    FileStream in("fuzz.cvmm", bytes);
    try {
        minimap.decodeCvmm(in);
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return {};
}

bool isReaderError(const std::string& error)
{
    for (const char* known :
         {"invalid CVMM file", "CVMM version not supported", "invalid compressed minimap block length",
          "invalid compressed minimap block", "read failed", "Read failed", "seek failed"}) {
        if (error.find(known) != std::string::npos)
            return true;
    }
    return false;
}

void checkRefused(const Minimap& minimap, const std::string& error)
{
    fuzz::check(isReaderError(error), "a refused file names no reader error: " + error);
    int unseen = 0;
    for (int z = 0; z <= g_gameConfig.getMapMaxZ(); ++z) {
        for (const auto& [topLeft, block] : minimap.getBlocks(uint8_t(z))) {
            if (block->wasSeen())
                continue;
            ++unseen;
            fuzz::check(block->getTiles() == MinimapBlock().getTiles(), "a half-read block holds squares");
        }
    }
    fuzz::check(unseen <= 1, "more than the failing record's block is left unread");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    Minimap first;
    first.init();
    const std::string error = load(first, fuzz::textOf(data, size));
    const Prediction prediction = FormatModel(fuzz::textOf(data, size)).predict();
    fuzz::check(error.empty() == prediction.error.empty(),
                "the reader " + std::string(error.empty() ? "took" : "refused") + " a file the model " +
                    (error.empty() ? "refuses: " + prediction.error : "takes: " + error));
    fuzz::check(prediction.exactError ? error == prediction.error : error.find(prediction.error) != std::string::npos,
                "the reader says '" + error + "' where the model says '" + prediction.error + "'");
    fuzz::check(squaresOf(first) == prediction.squares, "the blocks differ from the model's");
    if (!error.empty()) {
        checkRefused(first, error);
        return 0;
    }
    for (int z = 0; z <= g_gameConfig.getMapMaxZ(); ++z) {
        for (const auto& [topLeft, block] : first.getBlocks(uint8_t(z)))
            fuzz::check(block->wasSeen() && block->mustUpdate(), "a loaded block is not marked seen and new");
    }

    const std::string saved = first.encodeCvmm();
    Minimap second;
    second.init();
    const std::string again = load(second, saved);
    fuzz::check(again.empty(), "a saved file does not load: " + again);
    fuzz::check(squaresOf(second) == squaresOf(first), "the squares changed from load to save to load");
    fuzz::check(second.encodeCvmm().size() == saved.size(), "saving again writes another size");
    return 0;
}
