// PNG: the loader agrees with libpng's simplified API, which reads the same
// bytes into 8-bit RGBA on its own path. When both read a picture the sizes
// agree, and the pixels agree where the two are configured alike: samples of
// at most 8 bits and no colour-space chunk (gAMA, cHRM, sRGB, iCCP). The
// simplified API converts such pictures to sRGB and scales 16-bit samples
// with rounding, while the loader applies no gamma and drops the low byte.
//
// The chunk checksums of the input are made right first: libpng refuses a
// critical chunk whose checksum is wrong, so most mutations would end there.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "fuzz_check.h"
#include "graphics/image.h"

namespace {

constexpr size_t kSignatureSize = 8;
// A chunk: its data's length and its type, the data, a checksum of type and data.
constexpr size_t kChunkHeader = 8;
constexpr size_t kChunkChecksum = 4;
// Signature, then the IHDR chunk's length, type, width and height.
constexpr size_t kBitDepthOffset = 24;
constexpr uint8_t kLoaderBitDepth = 8;

uint32_t bigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Each whole chunk gets the checksum of its type and data.
std::vector<uint8_t> withChunkChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    for (size_t pos = kSignatureSize; pos + kChunkHeader + kChunkChecksum <= size;) {
        const uint32_t length = bigEndian(data + pos);
        const size_t checksumAt = pos + kChunkHeader + length;
        if (uint64_t(checksumAt) + kChunkChecksum > size)
            break;
        const uint32_t checksum = uint32_t(crc32(0, bytes.data() + pos + 4, uInt(length + 4)));
        for (size_t i = 0; i < kChunkChecksum; ++i)
            bytes[checksumAt + i] = uint8_t(checksum >> (24 - 8 * i));
        pos = checksumAt + kChunkChecksum;
    }
    return bytes;
}

// Whether the simplified API reads the picture as the loader does: the chunks
// before the image data say so.
bool readAlike(const uint8_t* data, size_t size)
{
    if (size <= kBitDepthOffset || data[kBitDepthOffset] > kLoaderBitDepth)
        return false;
    for (size_t pos = kSignatureSize; pos + kChunkHeader <= size;) {
        const uint32_t length = bigEndian(data + pos);
        const std::string_view type(reinterpret_cast<const char*>(data + pos + 4), 4);
        if (type == "IDAT")
            return true;
        if (type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP")
            return false;
        pos += kChunkHeader + size_t(length) + kChunkChecksum;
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
    const std::vector<uint8_t> bytes = withChunkChecksums(input, size);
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
