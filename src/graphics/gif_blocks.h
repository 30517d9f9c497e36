#pragma once

// The block structure of a GIF file, walked without decoding any pixels: how
// many frames it holds and how often its animation plays. The GIF loader
// checks its caps with this before it decodes anything.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct GifBlocks
{
    uint32_t frames = 0;
    // How many times the animation plays; 0 = forever, 1 without a looping
    // application extension (NETSCAPE2.0 or ANIMEXTS1.0).
    uint16_t loopCount = 1;
    // Offsets of the packed byte of every graphic control extension whose
    // frame is to be undone ("restore to previous") once it was shown.
    std::vector<size_t> restoreToPrevious;
};

// Walks the blocks after the header and the global colour table up to the
// trailer or the end of the bytes. Nothing when a block is unknown or runs
// past the end of the bytes.
std::optional<GifBlocks> scanGifBlocks(const uint8_t* data, size_t length);

// A copy of the bytes whose "restore to previous" frames say "restore to
// background" instead. stb_image reads outside its canvas for the first from
// the third frame on, while its second puts back the canvas as it was before
// the frame: what the first asks for.
std::vector<uint8_t> withRestoreToBackground(const uint8_t* data, size_t length, const GifBlocks& blocks);
