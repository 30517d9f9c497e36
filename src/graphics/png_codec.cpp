#include "graphics/png_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>
#include <png.h>

#include "graphics/png_chunks.h"
#include "graphics/png_reader.h"

namespace {

using pngcodec::findFrames;
using pngcodec::FrameControl;
using pngcodec::framePng;
using pngcodec::FrameSource;
using pngcodec::kBlendSource;
using pngcodec::kDisposeBackground;
using pngcodec::kDisposePrevious;
using pngcodec::kSignatureBytes;
using pngcodec::Layout;
using pngcodec::PngReader;
using pngcodec::readLayout;

// Deflate packs at most about 1032 bytes into one: pixel data claiming more
// than that of the bytes that hold it cannot be there, and is refused before
// its rows are allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

struct FreeDeleter
{
    void operator()(void* block) const { std::free(block); }
};
template<typename T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

// Hands the decoder a buffer of the given bytes for its frames, once every
// check has passed; the decoder writes every byte of it.
using PixelAllocator = std::function<uint8_t*(size_t bytes)>;

template<typename T>
MallocPtr<T> zeroedBlock(size_t count)
{
    void* block = std::calloc(count == 0 ? 1 : count, sizeof(T));
    if (!block)
        throw std::bad_alloc();
    return MallocPtr<T>(static_cast<T*>(block));
}

// The bytes that width x height pixels take stored, before compression: each
// row starts with its filter byte.
uint64_t storedBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel)
{
    return uint64_t(height) * ((uint64_t(width) * bitsPerPixel + 7) / 8 + 1);
}

unsigned bitsPerPixel(const uint8_t* ihdr)
{
    const unsigned bitDepth = ihdr[8];
    switch (ihdr[9]) {
        case PNG_COLOR_TYPE_RGB:
            return bitDepth * 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return bitDepth * 2;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return bitDepth * 4;
        default: // grey, palette
            return bitDepth;
    }
}

// Puts a frame's pixels onto next at the frame's place: blend source copies,
// blend over mixes by the frame's alpha.
void composite(uint8_t* next, uint32_t canvasWidth, const uint8_t* pixels, const FrameControl& control, uint8_t blend)
{
    const size_t rowBytes = size_t(control.width) * 4;
    for (uint32_t row = 0; row < control.height; ++row) {
        uint8_t* destination = next + ((size_t(control.y) + row) * canvasWidth + control.x) * 4;
        const uint8_t* source = pixels + size_t(row) * rowBytes;
        if (blend == kBlendSource) {
            std::memcpy(destination, source, rowBytes);
            continue;
        }
        for (uint32_t column = 0; column < control.width; ++column, destination += 4, source += 4) {
            const unsigned alpha = source[3];
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                std::memcpy(destination, source, 4);
                continue;
            }
            for (int channel = 0; channel < 3; ++channel)
                destination[channel] = uint8_t((source[channel] * alpha + destination[channel] * (255 - alpha)) / 255);
            destination[3] = uint8_t(std::min(255u, alpha + destination[3] * (255 - alpha) / 255));
        }
    }
}

void clearRect(uint8_t* canvas, uint32_t canvasWidth, const FrameControl& control)
{
    for (uint32_t row = 0; row < control.height; ++row)
        std::memset(canvas + ((size_t(control.y) + row) * canvasWidth + control.x) * 4, 0, size_t(control.width) * 4);
}

uint16_t delayMilliseconds(const FrameControl& control)
{
    if (control.delayNum == 0)
        return 0;
    const uint32_t denominator = control.delayDen == 0 ? 100 : control.delayDen;
    return uint16_t(std::min<uint32_t>(65535, uint32_t(control.delayNum) * 1000 / denominator));
}

// The canvas's size, refused when it is empty, too large, or more than the
// bytes after the chunks read so far can hold.
void checkCanvas(const PngReader& reader, size_t length)
{
    const uint32_t width = reader.width();
    const uint32_t height = reader.height();
    if (width == 0 || height == 0)
        throw PngError("invalid image dimensions");
    if (uint64_t(width) * height > pngcodec::kMaxFramePixels)
        throw PngError(
            fmt::format("image too large: {}x{} is more than {} pixels", width, height, pngcodec::kMaxFramePixels));
    // The default image's data lies in what follows the chunks read so far.
    const uint64_t defaultStored = uint64_t(height) * (uint64_t(reader.storedRowBytes()) + 1);
    if (defaultStored > uint64_t(length - reader.bytesRead()) * kMaxDeflateRatio + kDeflateSlack)
        throw PngError(fmt::format("the file is too short for the pixels of a {}x{} image", width, height));
}

void checkFrameCount(uint64_t frameCount, uint32_t width, uint32_t height)
{
    if (frameCount > pngcodec::kMaxFrames)
        throw PngError(
            fmt::format("too many frames: {} where at most {} are decoded", frameCount, pngcodec::kMaxFrames));
    if (frameCount * width * height > pngcodec::kMaxTotalPixels)
        throw PngError(fmt::format("animation too large: {} frames of {}x{} are more than {} pixels", frameCount, width,
                                   height, pngcodec::kMaxTotalPixels));
}

// Each animation frame's data must be able to hold its pixels.
void checkFrameData(const std::vector<FrameSource>& frames, unsigned bits)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameControl& control = frames[i].control;
        if (storedBytes(control.width, control.height, bits) > frames[i].dataBytes * kMaxDeflateRatio + kDeflateSlack)
            throw PngError(fmt::format("frame {}: {} bytes of data are too few for {}x{} pixels", i + 1,
                                       frames[i].dataBytes, control.width, control.height));
    }
}

// Decodes a frame after the default image, handed to libpng as a PNG of its own.
void readAnimationFrame(const uint8_t* data, size_t length, const Layout& layout, const FrameSource& frame,
                        uint32_t index, uint8_t* pixels)
{
    const std::string png = framePng(data, length, layout, frame);
    PngReader frameReader(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    try {
        frameReader.readInfo();
        frameReader.requestRgba();
        frameReader.readImage(pixels);
        frameReader.readEnd();
    } catch (const PngError& e) {
        throw PngError(fmt::format("frame {}: {}", index, e.what()));
    }
}

// Where frame j lies on the canvas and how it blends and disposes: the whole
// canvas for a still image or a hidden default image.
FrameControl controlOf(uint32_t j, const Layout& layout, const std::vector<FrameSource>& frames, uint32_t width,
                       uint32_t height)
{
    if (j > 0)
        return frames[j - 1].control;
    if (layout.animated && !layout.hidden)
        return layout.defaultControl;
    FrameControl control;
    control.width = width;
    control.height = height;
    return control;
}

// Composes every frame on the canvas into output (frameCount full frames),
// and writes the animation frames' delays.
void composeFrames(const uint8_t* data, size_t length, PngReader& reader, const Layout& layout,
                   const std::vector<FrameSource>& frames, uint32_t frameCount, uint8_t* output, uint16_t* delays)
{
    // A still picture covers the empty canvas whole: its rows are the frame.
    if (!layout.animated) {
        reader.readImage(output);
        return;
    }
    const uint32_t width = reader.width();
    const uint32_t height = reader.height();
    const size_t frameBytes = size_t(width) * height * 4;
    std::vector<uint8_t> canvas(frameBytes, 0);
    std::vector<uint8_t> pixels;

    uint32_t storedDelays = 0;
    for (uint32_t j = 0; j < frameCount; ++j) {
        const FrameControl control = controlOf(j, layout, frames, width, height);
        pixels.assign(size_t(control.width) * control.height * 4, 0);
        if (j == 0)
            reader.readImage(pixels.data());
        else
            readAnimationFrame(data, length, layout, frames[j - 1], j, pixels.data());

        // The hidden default image is decoded but is no animation frame.
        const bool animationFrame = layout.animated && (!layout.hidden || j > 0);
        uint8_t blend = control.blend;
        uint8_t dispose = control.dispose;
        if (animationFrame && storedDelays == 0) {
            blend = kBlendSource;
            if (dispose == kDisposePrevious)
                dispose = kDisposeBackground;
        }

        uint8_t* next = output + size_t(j) * frameBytes;
        std::memcpy(next, canvas.data(), frameBytes);
        composite(next, width, pixels.data(), control, blend);

        if (animationFrame && storedDelays < layout.numFrames)
            delays[storedDelays++] = delayMilliseconds(control);
        if (dispose == kDisposeBackground) {
            std::memcpy(canvas.data(), next, frameBytes);
            clearRect(canvas.data(), width, control);
        } else if (dispose != kDisposePrevious) {
            std::memcpy(canvas.data(), next, frameBytes);
        }
    }
}

void decode(const uint8_t* data, size_t length, apng_data& result, const PixelAllocator& allocatePixels)
{
    if (!data || length == 0)
        throw PngError("no bytes to decode");
    if (length < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0)
        throw PngError("not a PNG file");
    if (auto fault = pngcodec::findOverlongChunk(data, length))
        throw PngError(*fault);

    PngReader reader(data, length);
    reader.readInfo();
    checkCanvas(reader, length);
    const uint32_t width = reader.width();
    const uint32_t height = reader.height();

    Layout layout = readLayout(data, length, width, height);
    if (layout.animated)
        layout.paletteChunks = reader.paletteChunks();
    const uint64_t frameCount = layout.animated ? uint64_t(layout.numFrames) + (layout.hidden ? 1 : 0) : 1;
    checkFrameCount(frameCount, width, height);

    reader.requestRgba();

    std::vector<FrameSource> frames;
    if (layout.animated) {
        frames = findFrames(data, length, layout, uint32_t(frameCount), width, height);
        checkFrameData(frames, bitsPerPixel(layout.ihdr));
    }

    // Everything is checked that can be without decoding: now the buffers.
    const size_t frameBytes = size_t(width) * height * 4;
    uint8_t* output = allocatePixels(size_t(frameCount) * frameBytes);
    MallocPtr<uint16_t> delays;
    if (layout.animated)
        delays = zeroedBlock<uint16_t>(layout.numFrames);
    composeFrames(data, length, reader, layout, frames, uint32_t(frameCount), output, delays.get());
    reader.readEnd();

    result.width = width;
    result.height = height;
    result.first = layout.hidden ? 1 : 0;
    result.last = uint32_t(frameCount);
    result.bpp = 4;
    result.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    result.numFrames = layout.numFrames;
    result.numPlays = layout.numPlays;
    result.delays = delays.release();
}

int failWith(std::string* error, const char* message)
{
    if (error) {
        try {
            *error = message;
        } catch (...) {
            // Out of memory for the message: the result says enough.
        }
    }
    return -1;
}

// Runs the decoding, turning whatever it throws into -1 and a zeroed record.
template<typename Decode>
int guardedDecode(apng_data* apng, std::string* error, Decode&& decodeInto)
{
    if (!apng)
        return failWith(error, "no record to fill");
    *apng = apng_data{};
    try {
        decodeInto(*apng);
        return 0;
    } catch (const std::exception& e) {
        free_apng(apng);
        return failWith(error, e.what());
    } catch (...) {
        free_apng(apng);
        return failWith(error, "unknown failure");
    }
}

} // namespace

int load_apng(const uint8_t* data, size_t length, apng_data* apng, std::string* error)
{
    return guardedDecode(apng, error, [&](apng_data& record) {
        MallocPtr<uint8_t> pixels;
        decode(data, length, record, [&pixels](size_t bytes) {
            pixels = zeroedBlock<uint8_t>(bytes);
            return pixels.get();
        });
        record.pixels = pixels.release();
    });
}

int load_apng(const uint8_t* data, size_t length, std::vector<uint8_t>& pixels, apng_data* apng, std::string* error)
{
    pixels.clear();
    const int result = guardedDecode(apng, error, [&](apng_data& record) {
        decode(data, length, record, [&pixels](size_t bytes) {
            pixels.resize(bytes);
            return pixels.data();
        });
    });
    if (result != 0)
        pixels.clear();
    return result;
}

int load_apng(std::stringstream& stream, apng_data* apng, std::string* error)
{
    if (!apng)
        return failWith(error, "no record to fill");
    *apng = apng_data{};
    try {
        stream.clear();
        stream.seekg(0, std::ios::end);
        const std::streamoff size = stream.tellg();
        if (size <= 0)
            return failWith(error, "empty stream");
        stream.seekg(0, std::ios::beg);
        if (stream.fail() || stream.bad())
            return failWith(error, "unreadable stream");
        std::string bytes(size_t(size), '\0');
        stream.read(bytes.data(), std::streamsize(size));
        if (stream.gcount() != std::streamsize(size))
            return failWith(error, "png reader failure");
        return load_apng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), apng, error);
    } catch (const std::exception& e) {
        return failWith(error, e.what());
    }
}

void free_apng(apng_data* apng)
{
    if (!apng)
        return;
    if (apng->pixels)
        std::free(apng->pixels);
    if (apng->delays)
        std::free(apng->delays);
    *apng = apng_data{};
}
