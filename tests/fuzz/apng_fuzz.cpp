// APNG: the codec's chunk reader (acTL, fcTL, fdAT) and the frame composer.
// Properties, whenever load_apng accepts the bytes:
// - the record is whole: RGBA, a canvas within the cap, the frame count and
//   the play count that the file's acTL declares, the hidden default image
//   counted exactly when no fcTL comes before the image data, a delay table
//   exactly for an animation, and no more frames or pixels than the caps;
// - a frame written with save_png decodes back to the same pixels;
// - Image::loadPNG shows the first animation frame and carries every
//   animation frame with its delay when there are more than one.
// Whenever it refuses them, the record is zeroed, a reason is given and
// Image::loadPNG gives no image either.
//
// The chunk checksums of the input are made right first, as for png_fuzz.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "graphics/image.h"
#include "graphics/png_codec.h"
#include "png_chunks.h"

namespace {

// What the chunks before the image data declare, read apart from the codec:
// the first acTL of 8 bytes and a frame count other than 0 makes an animation.
struct Declared
{
    bool animated = false;
    uint32_t frames = 0;
    uint32_t plays = 0;
    bool defaultImageHasFrameControl = false;
};

Declared declaredAnimation(const uint8_t* data, size_t size)
{
    Declared declared;
    for (size_t pos = fuzz::kPngSignatureSize; pos + fuzz::kPngChunkHeader + fuzz::kPngChunkChecksum <= size;) {
        const uint32_t length = fuzz::bigEndian(data + pos);
        if (uint64_t(length) > size - pos - fuzz::kPngChunkHeader - fuzz::kPngChunkChecksum)
            break;
        const std::string_view type(reinterpret_cast<const char*>(data + pos + 4), 4);
        const uint8_t* body = data + pos + fuzz::kPngChunkHeader;
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "acTL" && !declared.animated && length == 8 && fuzz::bigEndian(body) != 0) {
            declared.animated = true;
            declared.frames = fuzz::bigEndian(body);
            declared.plays = fuzz::bigEndian(body + 4);
        }
        if (type == "fcTL")
            declared.defaultImageHasFrameControl = true;
        pos += fuzz::kPngChunkHeader + size_t(length) + fuzz::kPngChunkChecksum;
    }
    return declared;
}

bool zeroed(const apng_data& apng)
{
    return !apng.pixels && !apng.delays && apng.width == 0 && apng.height == 0 && apng.first == 0 && apng.last == 0 &&
           apng.bpp == 0 && apng.colorType == 0 && apng.numFrames == 0 && apng.numPlays == 0;
}

// Writes one frame with save_png and decodes it again.
void checkRoundTrip(const apng_data& apng, const uint8_t* frame, size_t frameBytes)
{
    std::stringstream stream;
    try {
        save_png(stream, apng.width, apng.height, 4, frame);
    } catch (const stdext::exception&) {
        fuzz::fail("save_png refused a decoded frame");
    }
    apng_data back;
    fuzz::check(load_apng(stream, &back) == 0, "a frame written with save_png does not decode");
    const bool same = back.width == apng.width && back.height == apng.height && back.first == 0 && back.last == 1 &&
                      back.numFrames == 1 && std::memcmp(back.pixels, frame, frameBytes) == 0;
    free_apng(&back);
    fuzz::check(same, "a frame written with save_png decodes to other pixels");
}

void checkImage(const uint8_t* data, size_t size, const apng_data& apng, size_t frameBytes)
{
    const ImagePtr image = Image::loadPNG(data, size);
    fuzz::check(image != nullptr, "Image::loadPNG refused what the codec decoded");
    fuzz::check(image->getWidth() == int(apng.width) && image->getHeight() == int(apng.height),
                "the image has another size than the codec's frames");
    const uint8_t* shown = apng.pixels + size_t(apng.first) * frameBytes;
    fuzz::check(image->getPixels().size() == frameBytes &&
                    std::memcmp(image->getPixels().data(), shown, frameBytes) == 0,
                "the image does not show the first animation frame");
    const uint32_t count = std::min(apng.numFrames, apng.last - apng.first);
    const auto& frames = image->getFrames();
    fuzz::check(frames.size() == (count > 1 ? count : 0), "the image has another number of animation frames");
    for (size_t j = 0; j < frames.size(); ++j) {
        const uint8_t* expected = apng.pixels + (apng.first + j) * frameBytes;
        fuzz::check(frames[j].image && frames[j].image->getPixels().size() == frameBytes &&
                        std::memcmp(frames[j].image->getPixels().data(), expected, frameBytes) == 0,
                    "an animation frame of the image differs from the codec's");
        fuzz::check(frames[j].duration == apng.delays[j], "an animation frame of the image has another duration");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const std::vector<uint8_t> bytes = fuzz::withChunkChecksums(input, size);
    const uint8_t* const data = bytes.data();

    apng_data apng;
    std::string error;
    if (load_apng(data, size, &apng, &error) != 0) {
        fuzz::check(zeroed(apng), "a refusal left the record filled");
        fuzz::check(!error.empty(), "a refusal without a reason");
        // JPEG and GIF bytes may still become an image; PNG bytes may not.
        if (size >= fuzz::kPngSignatureSize && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
            fuzz::check(Image::loadPNG(data, size) == nullptr, "Image::loadPNG took PNG bytes the codec refused");
        return 0;
    }

    fuzz::check(apng.pixels != nullptr && apng.bpp == 4 && apng.colorType == 6, "the record is no RGBA picture");
    const uint64_t framePixels = uint64_t(apng.width) * apng.height;
    fuzz::check(framePixels > 0 && framePixels <= pngcodec::kMaxFramePixels, "the canvas breaks the cap");
    fuzz::check(apng.last >= 1 && apng.last <= pngcodec::kMaxFrames, "the frame count breaks the cap");
    fuzz::check(framePixels * apng.last <= pngcodec::kMaxTotalPixels, "the frames break the total cap");

    const Declared declared = declaredAnimation(data, size);
    if (declared.animated) {
        fuzz::check(apng.numFrames == declared.frames && apng.numPlays == declared.plays,
                    "the record's counts differ from the acTL");
        fuzz::check(apng.first == (declared.defaultImageHasFrameControl ? 0u : 1u),
                    "the hidden default image is counted wrong");
        fuzz::check(apng.last == apng.numFrames + apng.first, "the frame count differs from the acTL");
        fuzz::check(apng.delays != nullptr, "an animation without delays");
    } else {
        fuzz::check(apng.numFrames == 1 && apng.numPlays == 0 && apng.first == 0 && apng.last == 1 && !apng.delays,
                    "a still picture with animation fields");
    }

    const size_t frameBytes = size_t(framePixels) * 4;
    checkRoundTrip(apng, apng.pixels, frameBytes);
    if (apng.last > 1)
        checkRoundTrip(apng, apng.pixels + size_t(apng.last - 1) * frameBytes, frameBytes);
    checkImage(data, size, apng, frameBytes);
    free_apng(&apng);
    return 0;
}
