#pragma once

// The block structure of a GIF file, walked without decoding any pixels: how
// many frames it holds and how often its animation plays. The GIF loader
// checks its caps with this before it decodes anything.

#include <cstddef>
#include <cstdint>
#include <optional>

struct GifBlocks
{
    uint32_t frames = 0;
    // How many times the animation plays; 0 = forever, 1 without a looping
    // application extension (NETSCAPE2.0 or ANIMEXTS1.0).
    uint16_t loopCount = 1;
};

// Walks the blocks after the header and the global colour table up to the
// trailer or the end of the bytes. Nothing when a block is unknown or runs
// past the end of the bytes.
std::optional<GifBlocks> scanGifBlocks(const uint8_t* data, size_t length);
