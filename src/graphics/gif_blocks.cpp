#include "graphics/gif_blocks.h"

#include <algorithm>
#include <cstring>

namespace {

// Header (6) and logical screen descriptor (7).
constexpr size_t kScreenEnd = 13;
constexpr size_t kScreenPackedOffset = 10;
constexpr uint8_t kColorTableFlag = 0x80;
constexpr uint8_t kColorTableSizeBits = 0x07;

constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImageDescriptor = 0x2C;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kGraphicControlLabel = 0xF9;

// The graphic control extension: label, block size 4, then the packed byte
// whose bits 2 to 4 say how the frame is disposed of.
constexpr uint8_t kGraphicControlSize = 4;
constexpr uint8_t kDisposalMask = 0x1C;
constexpr int kDisposalShift = 2;
constexpr uint8_t kRestoreToBackground = 2;
constexpr uint8_t kRestoreToPrevious = 3;

// The application extension: label, block size 11, the application's name
// and code, then a sub-block of 3 bytes: 1 and the 16-bit repeat count.
constexpr uint8_t kApplicationBlockSize = 11;
constexpr size_t kApplicationHeaderEnd = 14;
constexpr size_t kLoopBlockEnd = 18;
constexpr uint8_t kLoopBlockSize = 3;
constexpr uint8_t kLoopBlockId = 1;
constexpr uint32_t kMaxLoopCount = 65535;

// Separator (1) and image descriptor (9); the packed byte is its last.
constexpr size_t kDescriptorBytes = 10;
constexpr size_t kDescriptorPackedOffset = 9;

size_t colorTableBytes(uint8_t packed)
{
    return (packed & kColorTableFlag) ? 3 * (size_t(2) << (packed & kColorTableSizeBits)) : 0;
}

// Skips the sub-blocks starting at pos: each a size byte and that many
// bytes, up to the empty one. The offset after it; nothing when they run past
// the end.
std::optional<size_t> skipSubBlocks(const uint8_t* data, size_t length, size_t pos)
{
    while (pos < length) {
        const size_t size = data[pos++];
        if (size == 0)
            return pos;
        if (length - pos < size)
            return std::nullopt;
        pos += size;
    }
    return std::nullopt;
}

bool namesLoopingApplication(const uint8_t* name)
{
    return std::memcmp(name, "NETSCAPE2.0", kApplicationBlockSize) == 0 ||
           std::memcmp(name, "ANIMEXTS1.0", kApplicationBlockSize) == 0;
}

// Reads the repeat count of a looping application extension at pos into
// loopCount; other extensions leave it.
void readLoopCount(const uint8_t* data, size_t length, size_t pos, uint16_t& loopCount)
{
    if (data[pos + 1] != kApplicationLabel || length < pos + kApplicationHeaderEnd ||
        data[pos + 2] != kApplicationBlockSize || !namesLoopingApplication(data + pos + 3))
        return;
    if (length < pos + kLoopBlockEnd || data[pos + 14] != kLoopBlockSize || data[pos + 15] != kLoopBlockId)
        return;
    const uint32_t repeats = uint32_t(data[pos + 16]) | uint32_t(data[pos + 17]) << 8;
    loopCount = repeats == 0 ? 0 : uint16_t(std::min(repeats + 1, kMaxLoopCount));
}

// Records the graphic control extension at pos when its frame is to be
// restored to the canvas before it.
void noteRestoreToPrevious(const uint8_t* data, size_t length, size_t pos, GifBlocks& blocks)
{
    const size_t packed = pos + 3;
    if (data[pos + 1] != kGraphicControlLabel || packed >= length || data[pos + 2] != kGraphicControlSize)
        return;
    if ((data[packed] & kDisposalMask) >> kDisposalShift == kRestoreToPrevious)
        blocks.restoreToPrevious.push_back(packed);
}

// The offset after the image descriptor at pos, its colour table and its
// data; nothing when they run past the end.
std::optional<size_t> skipImage(const uint8_t* data, size_t length, size_t pos)
{
    if (length - pos - 1 <= 8)
        return std::nullopt;
    const uint8_t packed = data[pos + kDescriptorPackedOffset];
    pos += kDescriptorBytes;
    if (pos >= length)
        return std::nullopt;
    pos += colorTableBytes(packed);
    if (pos >= length)
        return std::nullopt;
    ++pos; // the LZW minimum code size
    if (pos >= length)
        return std::nullopt;
    return skipSubBlocks(data, length, pos);
}

} // namespace

std::optional<GifBlocks> scanGifBlocks(const uint8_t* data, size_t length)
{
    if (!data || length < kScreenEnd)
        return std::nullopt;
    size_t pos = kScreenEnd + colorTableBytes(data[kScreenPackedOffset]);
    if (pos >= length)
        return std::nullopt;

    GifBlocks blocks;
    while (pos < length) {
        std::optional<size_t> next;
        switch (data[pos]) {
            case kTrailer:
                return blocks;
            case kExtension:
                if (pos + 1 >= length)
                    return std::nullopt;
                readLoopCount(data, length, pos, blocks.loopCount);
                noteRestoreToPrevious(data, length, pos, blocks);
                next = skipSubBlocks(data, length, pos + 2);
                break;
            case kImageDescriptor:
                next = skipImage(data, length, pos);
                ++blocks.frames;
                break;
            default:
                return std::nullopt;
        }
        if (!next)
            return std::nullopt;
        pos = *next;
    }
    return blocks;
}

std::vector<uint8_t> withRestoreToBackground(const uint8_t* data, size_t length, const GifBlocks& blocks)
{
    std::vector<uint8_t> bytes(data, data + length);
    for (const size_t at : blocks.restoreToPrevious)
        bytes[at] = uint8_t((bytes[at] & ~kDisposalMask) | kRestoreToBackground << kDisposalShift);
    return bytes;
}
