// The minimap's save file. A file that loads saves and loads again to the
// same squares, every block of it; a file that is refused names one of the
// reader's errors and leaves only whole blocks, apart from the one empty
// block its failing record made.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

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
