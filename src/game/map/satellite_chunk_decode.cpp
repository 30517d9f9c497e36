// A satellite chunk file turned into a texture: the LZMA-alone stream behind
// the file's prefix unpacked, then the bitmap it holds read as RGBA.

#include <lzma.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string>

#include "core/app/logger.h"
#include "core/base/scope_guard.h"
#include "core/resources/resource_manager.h"
#include "game/map/satellite_map.h"
#include "graphics/image.h"
#include "graphics/texture.h"

namespace {

// The size of the buffer that each decoder call fills; the limit on unpacked bytes is checked once
// per such window.
constexpr size_t kWindowBytes = 65536;
// Offsets of the uncompressed-size field in the LZMA-alone header.
constexpr size_t kUnpackedSizeAt = 5;
constexpr size_t kUnpackedSizeBytes = 8;

constexpr size_t kBitmapHeaderBytes = 54;
// Bit-field bitmaps carry three 4-byte channel masks at 54, 58 and 62, so their header reaches to
// byte 66.
constexpr size_t kBitFieldsHeaderBytes = 66;
constexpr int32_t kPlain = 0;
constexpr int32_t kBitFields = 3;

// Little-endian whatever the host's byte order, and at any alignment. The caller must make sure
// that four bytes lie at the offset; nothing is checked here.
uint32_t readU32(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

int32_t readI32(std::span<const uint8_t> bytes, size_t at)
{
    return int32_t(readU32(bytes, at));
}

uint16_t readU16(std::span<const uint8_t> bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// One channel of a bit-field word: its mask, the shift that brings it to
// bit 0, and the span of bits it covers. Channels wider or narrower than 8
// bits are brought to 0..255, so a 10-bit or 5-bit channel keeps its
// brightness; 8-bit channels are read as they stand.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    int span = 0;

    // A zero mask would give a shift of 32, which is undefined on a 32-bit value, so it gets shift
    // 0 and span 0. The mask 0xFF00 gives shift 8 and span 8. The initializers build on each
    // other, so the fields must stay declared in the order mask, shift, span.
    explicit Channel(uint32_t channelMask) :
        mask(channelMask), shift(mask ? std::countr_zero(mask) : 0), span(int(std::bit_width(mask >> shift)))
    {
    }

    uint8_t read(uint32_t word) const
    {
        const uint32_t value = (word & mask) >> shift;
        // Span 0 is the empty mask, whose value is 0; leaving here also keeps it from the division
        // below, where its divisor would be 0.
        if (span == 8 || span == 0)
            return uint8_t(value);
        // Keeps the top eight bits: 1023 in a 10-bit channel becomes 255.
        if (span > 8)
            return uint8_t(value >> (span - 8));
        // Scales so that the channel's maximum lands on 255: in a 5-bit channel 31 gives 255 and
        // 16 gives 131.
        return uint8_t(value * 255 / ((1u << span) - 1));
    }
};

// The checked shape of a bitmap. readLayout() hands one out only when all the rows lie inside the
// file's bytes, and the row readers rely on that instead of checking again.
struct BitmapLayout
{
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bytesPerPixel = 0;
    bool bitFields = false;
    uint64_t pixelOffset = 0;
    uint64_t rowBytes = 0;
};

// The header's shape, with every bound computed in 64 bits.
std::optional<BitmapLayout> readLayout(const std::vector<uint8_t>& bytes)
{
    // The length comes first: the fixed fields read below all end before byte 54.
    if (bytes.size() < kBitmapHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    BitmapLayout layout;
    const int64_t width = readI32(bytes, 18);
    const int64_t height = readI32(bytes, 22);
    // Negated in 64 bits, because the lowest 32-bit height has no positive counterpart in 32 bits.
    const int64_t absHeight = height < 0 ? -height : height;
    // With both sides at most 4096, the RGBA image stays within 64 MiB.
    if (width < 1 || width > SatelliteMap::kMaxBitmapSide || absHeight < 1 || absHeight > SatelliteMap::kMaxBitmapSide)
        return std::nullopt;
    const int32_t compression = readI32(bytes, 30);
    if (compression != kPlain && compression != kBitFields) {
        g_logger.warning("SatelliteMap: unsupported BMP compression {}", compression);
        return std::nullopt;
    }
    const uint16_t bits = readU16(bytes, 28);
    if (bits != 32 && bits != 24)
        return std::nullopt;
    layout.bitFields = compression == kBitFields;
    // readRow() takes a whole 4-byte word per pixel for bit fields, which a 24-bit pixel does not
    // have.
    if (layout.bitFields && bits != 32) {
        g_logger.warning("SatelliteMap: BI_BITFIELDS only supported for 32-bpp");
        return std::nullopt;
    }
    if (layout.bitFields && bytes.size() < kBitFieldsHeaderBytes)
        return std::nullopt;
    layout.width = int(width);
    layout.height = int(absHeight);
    // A negative height marks rows stored from the top down.
    layout.topDown = height < 0;
    layout.bytesPerPixel = bits / 8;
    layout.pixelOffset = readU32(bytes, 10);
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and occupy 12.
    layout.rowBytes = (uint64_t(width) * uint64_t(layout.bytesPerPixel) + 3) / 4 * 4;
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (layout.pixelOffset >= bytes.size() ||
        uint64_t(bytes.size()) - layout.pixelOffset < layout.rowBytes * uint64_t(absHeight))
        return std::nullopt;
    return layout;
}

// Writes one row of RGBA, four bytes per pixel whatever the source holds. Row padding is never
// read, because the loop counts pixels.
void readRow(const uint8_t* from, uint8_t* to, const BitmapLayout& layout, const std::array<Channel, 4>& channels)
{
    for (int x = 0; x < layout.width; ++x, from += layout.bytesPerPixel, to += 4) {
        if (layout.bitFields) {
            const uint32_t word = readU32(std::span(from, 4), 0);
            to[0] = channels[0].read(word);
            to[1] = channels[1].read(word);
            to[2] = channels[2].read(word);
            // An empty fourth mask means the colours use up all 32 bits, so the pixel is opaque.
            to[3] = channels[3].mask ? channels[3].read(word) : 255;
        } else {
            // Plain pixels are stored blue, green, red, so the first and third bytes trade places.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = layout.bytesPerPixel == 4 ? from[3] : 255;
        }
    }
}

} // namespace

// Runs one decoder over two separate inputs, the patched header and then the body, and gathers the
// output window by window. Every failure returns an empty vector, with nothing of what was
// unpacked so far.
std::vector<uint8_t> SatelliteMap::decompressLzma(std::span<const uint8_t> bytes)
{
    // Demands at least one byte of body, which also keeps the copy and the subspan below in range.
    if (bytes.size() <= kChunkPrefixBytes + kLzmaHeaderBytes)
        return {};
    // Only the header is copied: the stream ends with its end marker,
    // whatever size the header claims. The body is read where it lies.
    static_assert(kUnpackedSizeAt + kUnpackedSizeBytes <= kLzmaHeaderBytes);
    std::array<uint8_t, kLzmaHeaderBytes> header{};
    std::copy_n(bytes.begin() + kChunkPrefixBytes, kLzmaHeaderBytes, header.begin());
    // All ones is how the LZMA-alone format writes an unknown size; the decoder then goes by the
    // end marker.
    std::fill_n(header.begin() + kUnpackedSizeAt, kUnpackedSizeBytes, uint8_t(0xff));
    const std::span<const uint8_t> body = bytes.subspan(kChunkPrefixBytes + kLzmaHeaderBytes);

    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_alone_decoder(&stream, kDecoderMemoryLimit);
    // Releases the decoder on every return below. It is also valid after a failed init, since the
    // stream began as LZMA_STREAM_INIT.
    ScopeGuard end([&] { lzma_end(&stream); });
    if (init == LZMA_MEMLIMIT_ERROR) {
        g_logger.warning("SatelliteMap: LZMA decoder init failed: memory limit exceeded");
        return {};
    }
    if (init != LZMA_OK) {
        g_logger.warning("SatelliteMap: failed to init LZMA decoder");
        return {};
    }

    std::vector<uint8_t> output;
    // Enough for a 32-bit chunk bitmap, so the usual output grows without reallocating; larger
    // output is still accepted up to kMaxUnpackedBytes.
    output.reserve(kUnpackReserve);
    std::vector<uint8_t> window(kWindowBytes);
    stream.next_in = header.data();
    stream.avail_in = header.size();
    bool bodyGiven = false;
    while (true) {
        // Swaps in the body once the header is consumed. The flag keeps a used-up body from being
        // fed again from its start.
        if (stream.avail_in == 0 && !bodyGiven) {
            stream.next_in = body.data();
            stream.avail_in = body.size();
            bodyGiven = true;
        }
        stream.next_out = window.data();
        stream.avail_out = window.size();
        // LZMA_FINISH tells the decoder that no input will follow. Once chosen it stays chosen, as
        // liblzma requires, because the input remains empty from then on.
        const lzma_ret result = lzma_code(&stream, stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
        const size_t produced = window.size() - stream.avail_out;
        // Checked before the window is appended, so the output itself never passes the limit.
        if (output.size() + produced > kMaxUnpackedBytes) {
            g_logger.warning("SatelliteMap: decompressed size exceeds limit, aborting '{}'", "chunk");
            return {};
        }
        output.insert(output.end(), window.begin(), window.begin() + std::ptrdiff_t(produced));
        // Tested after the append because the call that reaches the end can still have produced
        // bytes.
        if (result == LZMA_STREAM_END)
            return output;
        // The decoder is set up for the stream's dictionary once it reads
        // the header: that is where the memory limit refuses it.
        if (result == LZMA_MEMLIMIT_ERROR) {
            g_logger.warning("SatelliteMap: LZMA decoder init failed: memory limit exceeded");
            return {};
        }
        // A stream cut short ends here as well: with no input left and no progress made, liblzma
        // reports LZMA_BUF_ERROR, so the loop cannot run forever.
        if (result != LZMA_OK) {
            g_logger.warning("SatelliteMap: LZMA decompression error ({})", int(result));
            return {};
        }
    }
}

ImagePtr SatelliteMap::parseBmp(const std::vector<uint8_t>& bytes)
{
    const auto layout = readLayout(bytes);
    if (!layout)
        return nullptr;
    // Channel has no default constructor, so each element is spelled out; plain bitmaps never read
    // them.
    std::array<Channel, 4> channels{Channel(0), Channel(0), Channel(0), Channel(0)};
    if (layout->bitFields) {
        const uint32_t red = readU32(bytes, 54);
        const uint32_t green = readU32(bytes, 58);
        const uint32_t blue = readU32(bytes, 62);
        // Alpha is taken from the bits no colour claims: masks 0xFF0000, 0xFF00 and 0xFF leave
        // 0xFF000000.
        channels = {Channel(red), Channel(green), Channel(blue), Channel(~(red | green | blue))};
    }
    auto image = std::make_shared<Image>(Size(layout->width, layout->height), 4);
    uint8_t* pixels = image->getPixelData();
    const size_t imageRow = size_t(layout->width) * 4;
    for (int row = 0; row < layout->height; ++row) {
        // Bottom-up files store the last row first: at height 512, image row 0 is file row 511.
        const int fileRow = layout->topDown ? row : layout->height - 1 - row;
        const uint8_t* from = bytes.data() + layout->pixelOffset + uint64_t(fileRow) * layout->rowBytes;
        readRow(from, pixels + size_t(row) * imageRow, *layout, channels);
    }
    return image;
}

// Runs read, unpack, parse and size check in turn, and stops with null at the first that fails. A
// read error is caught here, so a bad file costs its caller a null and not an exception.
TexturePtr SatelliteMap::loadChunkTexture(const std::string& path)
{
    std::string contents;
    try {
        contents = g_resources.readFileContents(path);
    } catch (const std::exception& e) {
        g_logger.warning("SatelliteMap: cannot read '{}': {}", path, e.what());
        return nullptr;
    }
    // A view of the file's bytes, not a copy, so contents must live until the call returns.
    const std::vector<uint8_t> bitmap =
        decompressLzma(std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
    if (bitmap.empty())
        return nullptr;
    const ImagePtr image = parseBmp(bitmap);
    if (!image)
        return nullptr;
    // parseBmp() accepts sides up to 4096, but a chunk must be exactly kChunkPixels each way.
    if (image->getWidth() != kChunkPixels || image->getHeight() != kChunkPixels) {
        g_logger.error("SatelliteMap: chunk '{}' has unexpected size {}x{} (expected 512x512), skipping", path,
                       image->getWidth(), image->getHeight());
        return nullptr;
    }
    return std::make_shared<Texture>(image, false, false);
}
