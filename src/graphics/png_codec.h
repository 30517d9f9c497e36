#pragma once

// The PNG and animated PNG (APNG) codec: decodes PNG files, animated or not,
// into complete RGBA frames of the full canvas, and writes pixel data as PNG.
//
// libpng decodes the pixels. Debian's libpng has no APNG extension, so this
// codec reads the acTL, fcTL and fdAT chunks itself and hands each animation
// frame to libpng as a PNG of its own (the frame's size in IHDR, PLTE and tRNS
// copied, the fdAT payloads as IDAT), then composes the frames on the canvas
// with their blend and dispose operations. Every call works on its own
// buffers: calls on different threads are independent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The decoder's result. The buffers are malloc blocks that free_apng releases.
struct apng_data
{
    // last frames of width x height RGBA pixels one after another, rows top first.
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    // 1 when the file's default image is not part of the animation, else 0.
    uint32_t first = 0;
    // The number of frames in pixels: the animation frames and a hidden default image.
    uint32_t last = 0;
    uint8_t bpp = 0;       // always 4
    uint8_t colorType = 0; // always 6 (RGBA)
    // From acTL; 1 and 0 for a still PNG.
    uint32_t numFrames = 0;
    uint32_t numPlays = 0; // 0 = forever
    // numFrames durations in milliseconds, one per animation frame; null for a still PNG.
    uint16_t* delays = nullptr;
};

// What the codec throws inside itself: libpng's message, or the codec's own.
class PngError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace pngcodec {

// The caps of the decoder, checked before anything is allocated for the
// pixels: the pixels of one frame (the canvas), the frames decoded, and the
// pixels of all those frames together. They are the caps of the JPEG and GIF
// decoders.
constexpr uint64_t kMaxFramePixels = 16'777'216;
constexpr uint32_t kMaxFrames = 1024;
constexpr uint64_t kMaxTotalPixels = 16'777'216;

// The first chunk (after the signature, up to IEND) whose declared length runs
// past the end of the bytes, described; nothing when every chunk fits. libpng
// allocates a chunk's declared length before reading it, so the decoder
// refuses such bytes first.
std::optional<std::string> findOverlongChunk(const uint8_t* data, size_t length);

} // namespace pngcodec

// Decodes the PNG or APNG held in the stream, read from its start. 0 on
// success with the record filled; -1 on any failure, with the record zeroed
// and, when error is given, the reason written there. Never throws.
int load_apng(std::stringstream& stream, apng_data* apng, std::string* error = nullptr);
// The same, from bytes in memory.
int load_apng(const uint8_t* data, size_t length, apng_data* apng, std::string* error = nullptr);
// The same, with the frames decoded into pixels, which is resized to hold them
// (and emptied on failure): a caller that keeps the pixels takes them without
// a copy, and a reused buffer is not mapped afresh. The record's pixels stay
// null; its delays are freed by free_apng as ever.
int load_apng(const uint8_t* data, size_t length, std::vector<uint8_t>& pixels, apng_data* apng,
              std::string* error = nullptr);

// Frees the record's buffers and zeroes it.
void free_apng(apng_data* apng);

// Appends the PNG encoding of width x height pixels of channels bytes each
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; rows top first, no gaps) to the
// stream. Throws stdext::exception "failed to save PNG: {reason}".
void save_png(std::ostream& stream, uint32_t width, uint32_t height, int channels, const uint8_t* pixels);
