#pragma once

// What every picture a loader gives must be, whatever the format: RGBA, not
// empty, within the pixel cap of one frame, its pixels filling it.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "graphics/image.h"
#include "graphics/png_codec.h"

namespace fuzz {

inline void checkRgbaPicture(const Image& image)
{
    check(image.getBpp() == 4, "the loader gave other than RGBA");
    check(image.getWidth() > 0 && image.getHeight() > 0, "an empty picture");
    check(uint64_t(image.getWidth()) * uint64_t(image.getHeight()) <= pngcodec::kMaxFramePixels,
          "a picture over the pixel cap");
    check(image.getPixels().size() == size_t(image.getWidth()) * size_t(image.getHeight()) * 4,
          "the pixels do not fill the picture");
}

} // namespace fuzz
