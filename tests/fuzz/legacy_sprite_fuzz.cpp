// Legacy sprite records: the first byte picks stored alpha, the rest is one
// record's run data. It decodes to a whole tile whose transparency mark tells
// the truth: more than four clear pixels, or any translucent one, mark it;
// without stored alpha every pixel is either clear or opaque.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "game/assets/sprite_manager.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    if (size < 1)
        return 0;
    const bool withAlpha = data[0] & 1;
    const int side = data[0] & 2 ? 64 : 32;
    const auto image = SpriteManager::decodeRecord(data + 1, size - 1, side, withAlpha);
    fuzz::check(image && image->getSize() == Size(side, side) && image->getBpp() == 4, "not a whole RGBA tile");
    const auto& pixels = image->getPixels();
    size_t clear = 0;
    bool translucent = false;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint8_t alpha = pixels[i + 3];
        clear += alpha == 0 ? 1 : 0;
        translucent = translucent || (alpha != 0 && alpha != 255);
        if (!withAlpha) {
            fuzz::check(alpha == 0 || alpha == 255, "a translucent pixel without stored alpha");
            fuzz::check(alpha == 255 || (pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0),
                        "a clear pixel with colour");
        }
    }
    if (clear > 4 || translucent)
        fuzz::check(image->hasTransparentPixel(), "a tile with transparency is not marked");
    if (!withAlpha)
        fuzz::check(image->hasTransparentPixel() == (clear > 4 || size - 1 < 4),
                    "the mark does not count clear pixels");
    return 0;
}
