// JPEG: what the loader gives keeps to its caps and its own shape. A result
// only for bytes starting FF D8 FF; a picture of at most 16,777,216 pixels,
// RGBA, whose pixels fill it, fully opaque (JPEG holds no alpha), with no
// frames. Image::loadPNG falls through to the same picture.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "graphics/image.h"
#include "graphics/png_codec.h"
#include "image_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const ImagePtr image = Image::loadJPEG(data, size);
    const bool signature = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    if (!signature) {
        fuzz::check(!image, "a picture from bytes without the JPEG start marker");
        return 0;
    }
    if (!image)
        return 0;

    fuzz::checkRgbaPicture(*image);
    const auto& pixels = image->getPixels();
    for (size_t alpha = 3; alpha < pixels.size(); alpha += 4)
        fuzz::check(pixels[alpha] == 255, "a JPEG pixel that is not opaque");
    fuzz::check(image->getFrames().empty() && image->getLoopCount() == 0, "a JPEG with frames");
    fuzz::check(!image->hasTransparentPixel(), "the JPEG loader scanned for zeros");

    const ImagePtr fallen = Image::loadPNG(data, size);
    fuzz::check(fallen && fallen->getPixels() == pixels, "Image::loadPNG read the JPEG otherwise");
    return 0;
}
