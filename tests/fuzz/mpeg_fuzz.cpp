// MPEG-1 video from memory: whatever the bytes, the decoder either refuses
// them or reports a size and a frame rate that an MPEG-1 sequence header can
// hold, keeps them while it decodes, never writes past a buffer of exactly
// one frame (AddressSanitizer watches its end), and after a rewind gives the
// first frame again, which is what looping videos rely on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/stdext/exception.h"
#include "fuzz_check.h"
#include "graphics/ffmpeg/mpeg_decoder.h"

namespace {

// The sequence header's fields are 12 bits wide; 60 is its fastest rate.
constexpr int kMaxSide = 4095;
constexpr double kMaxFrameRate = 60.0;
// Enough frames to cross a few pictures of each type, few enough to stay quick.
constexpr int kMaxFrames = 16;

std::unique_ptr<MpegDecoder> open(const uint8_t* data, size_t size)
{
    try {
        return std::make_unique<MpegDecoder>(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const stdext::exception&) {
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const auto decoder = open(data, size);
    if (!decoder)
        return 0;
    const int width = decoder->getWidth();
    const int height = decoder->getHeight();
    const double rate = decoder->getFrameRate();
    fuzz::check(width >= 0 && width <= kMaxSide && height >= 0 && height <= kMaxSide, "a size no header can hold");
    fuzz::check(rate == 0.0 || (rate >= 1.0 && rate <= kMaxFrameRate), "a frame rate no header can hold");

    const size_t stride = size_t(width) * 4;
    // Its own allocation of exactly one frame, so that any write past it is caught.
    auto frame = std::make_unique<std::vector<uint8_t>>(stride * size_t(height));
    std::vector<uint8_t> first;
    for (int i = 0; i < kMaxFrames && decoder->decodeFrame(frame->data(), frame->size(), stride); ++i) {
        fuzz::check(decoder->getWidth() == width && decoder->getHeight() == height, "the size changed");
        if (i == 0)
            first = *frame;
    }
    fuzz::check(width > 0 || first.empty(), "a frame without a size");
    if (first.empty() || !decoder->rewind())
        return 0;
    fuzz::check(decoder->decodeFrame(frame->data(), frame->size(), stride), "no frame after a rewind");
    fuzz::check(*frame == first, "the first frame differs after a rewind");
    return 0;
}
