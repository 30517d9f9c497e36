// PNG: the loader agrees with libpng's simplified API, which reads the same
// bytes into 8-bit RGBA on its own path. When both read a picture the sizes
// agree, and the pixels agree where the two are configured alike: samples of
// at most 8 bits and no colour-space chunk (gAMA, cHRM, sRGB, iCCP). The
// simplified API converts such pictures to sRGB and scales 16-bit samples
// with rounding, while the loader applies no gamma and drops the low byte.
//
// The chunk checksums of the input are made right first: libpng refuses a
// critical chunk whose checksum is wrong, so most mutations would end there.
// An animated PNG (acTL before the image data) is left to apng_fuzz: the
// loader may show a frame other than the default image.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <png.h>

#include "fuzz_check.h"
#include "graphics/image.h"
#include "png_chunks.h"

namespace {

using fuzz::bigEndian;
using fuzz::kPngChunkChecksum;
using fuzz::kPngChunkHeader;
using fuzz::kPngSignatureSize;

// Signature, then the IHDR chunk's length, type, width and height.
constexpr size_t kBitDepthOffset = 24;
constexpr uint8_t kLoaderBitDepth = 8;

// Whether the simplified API reads the picture as the loader does: the chunks
// before the image data say so.
bool readAlike(const uint8_t* data, size_t size)
{
    if (size <= kBitDepthOffset || data[kBitDepthOffset] > kLoaderBitDepth)
        return false;
    for (size_t pos = kPngSignatureSize; pos + kPngChunkHeader <= size;) {
        const uint32_t length = bigEndian(data + pos);
        const std::string_view type(reinterpret_cast<const char*>(data + pos + 4), 4);
        if (type == "IDAT")
            return true;
        if (type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP" || type == "acTL")
            return false;
        pos += kPngChunkHeader + size_t(length) + kPngChunkChecksum;
    }
    return true;
}

// The reference reading; empty when the simplified API refuses the bytes.
std::vector<uint8_t> referencePixels(const uint8_t* data, size_t size, const Image& image)
{
    png_image reference{};
    reference.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reference, data, size))
        return {};
    reference.format = PNG_FORMAT_RGBA;
    if (int64_t(reference.width) != image.getWidth() || int64_t(reference.height) != image.getHeight()) {
        png_image_free(&reference);
        fuzz::fail("the loader and the simplified API read different sizes");
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(reference));
    if (!png_image_finish_read(&reference, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const std::vector<uint8_t> bytes = fuzz::withChunkChecksums(input, size);
    const uint8_t* const data = bytes.data();
    const ImagePtr image = Image::loadPNG(data, size);
    if (!image)
        return 0;
    fuzz::check(image->getBpp() == 4, "the loader gave other than RGBA");
    fuzz::check(image->getPixels().size() == size_t(image->getWidth()) * size_t(image->getHeight()) * 4,
                "the pixels do not fill the picture");

    const std::vector<uint8_t> reference = referencePixels(data, size, *image);
    if (reference.empty() || !readAlike(data, size))
        return 0;
    fuzz::check(reference == image->getPixels(), "the loader and the simplified API read different pixels");
    return 0;
}
