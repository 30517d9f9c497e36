// GIF: what the loader gives keeps to its caps and its own shape. A result
// only for bytes with a GIF signature and a block structure the scan walks;
// a picture of at most 16,777,216 pixels, RGBA, whose pixels fill it; an
// animation of 2 to 1,024 frames of the picture's size, the first holding
// the picture itself, no more frames than the scan counted, all frames
// together within the pixel cap, durations above 10 ms, and the loop count
// the scan read. Image::loadPNG falls through to the same picture.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "graphics/gif_blocks.h"
#include "graphics/image.h"
#include "graphics/png_codec.h"
#include "image_checks.h"

namespace {

bool hasGifSignature(const uint8_t* data, size_t size)
{
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

void checkAnimation(const Image& image, const GifBlocks& blocks)
{
    const auto& frames = image.getFrames();
    if (frames.empty()) {
        fuzz::check(image.getLoopCount() == 0, "a still GIF has a loop count");
        return;
    }
    fuzz::check(frames.size() >= 2 && frames.size() <= pngcodec::kMaxFrames, "frame count out of range");
    fuzz::check(frames.size() <= blocks.frames, "more frames decoded than the blocks hold");
    fuzz::check(uint64_t(frames.size()) * uint64_t(image.getWidth()) * uint64_t(image.getHeight()) <=
                    pngcodec::kMaxTotalPixels,
                "the frames hold more pixels than the cap");
    fuzz::check(frames.front().image->getPixels() == image.getPixels(), "the first frame is not the picture");
    for (const auto& frame : frames) {
        fuzz::check(frame.image && frame.image->getSize() == image.getSize() && frame.image->getBpp() == 4,
                    "a frame of another shape");
        fuzz::check(frame.duration > 10 && frame.duration <= 65535, "a frame duration out of range");
    }
    fuzz::check(image.getLoopCount() == blocks.loopCount, "the loop count is not the scanned one");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const ImagePtr image = Image::loadGIF(data, size);
    const auto blocks = hasGifSignature(data, size) ? scanGifBlocks(data, size) : std::nullopt;
    if (!blocks || blocks->frames == 0) {
        fuzz::check(!image, "a picture from bytes that are no GIF");
        return 0;
    }
    if (!image)
        return 0;

    fuzz::checkRgbaPicture(*image);
    fuzz::check(!image->hasTransparentPixel(), "the GIF loader scanned for zeros");
    checkAnimation(*image, *blocks);

    const ImagePtr fallen = Image::loadPNG(data, size);
    fuzz::check(fallen && fallen->getPixels() == image->getPixels() &&
                    fallen->getFrames().size() == image->getFrames().size(),
                "Image::loadPNG read the GIF otherwise");
    return 0;
}
