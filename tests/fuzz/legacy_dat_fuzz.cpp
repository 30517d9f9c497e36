// Legacy thing-type records: the first byte picks a client version and its
// features, the rest is one record of each category in turn. A record reads
// into a type that keeps to the sprite cap and has one texture slot per
// phase, or fails with one of the reader's errors; reading is deterministic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/resources/file_stream.h"
#include "fuzz_check.h"
#include "game/assets/thing_type.h"
#include "game/session/game.h"
#include "game/session/game_config.h"

namespace {

constexpr uint16_t kVersions[] = {740, 750, 755, 780, 800, 860, 1000, 1098};

struct Outcome
{
    std::vector<uint32_t> sprites;
    uint64_t flags = 0;
    std::string error;
};

Outcome read(std::string_view bytes, ThingCategory category)
{
    Outcome outcome;
    auto stream = std::make_shared<FileStream>("fuzz.dat", bytes);
    auto type = std::make_shared<ThingType>();
    try {
        type->unserialize(1, category, stream);
    } catch (const stdext::exception& e) {
        outcome.error = e.what();
        return outcome;
    }
    outcome.sprites = type->getSprites();
    outcome.flags = type->getFlags();
    fuzz::check(outcome.sprites.size() <= 4096, "a type holds more than 4096 sprites");
    fuzz::check(type->getTextureSlotCount() == size_t(type->getStoredAnimationPhases()),
                "the texture slots do not follow the phases");
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    if (size < 1)
        return 0;
    g_gameConfig.setLastSupportedVersion(1098);
    g_game.setClientVersion(kVersions[data[0] % std::size(kVersions)]);
    g_game.setFeature(18, data[0] & 0x08);
    g_game.setFeature(59, data[0] & 0x10);
    g_game.setFeature(71, data[0] & 0x20);
    g_game.setFeature(116, data[0] & 0x40);
    const std::string_view bytes = fuzz::textOf(data + 1, size - 1);
    for (uint8_t category = ThingCategoryItem; category < ThingLastCategory; ++category) {
        const Outcome first = read(bytes, ThingCategory(category));
        const Outcome again = read(bytes, ThingCategory(category));
        fuzz::check(first.error == again.error && first.sprites == again.sprites && first.flags == again.flags,
                    "a record reads differently the second time");
        const std::string_view error = first.error;
        fuzz::check(error.empty() || error.ends_with("read failed") || error.starts_with("corrupt data (id: 1") ||
                        error == "a thing type has more than 4096 sprites" || error.starts_with("animation has"),
                    "unexpected record error: " + first.error);
    }
    return 0;
}
