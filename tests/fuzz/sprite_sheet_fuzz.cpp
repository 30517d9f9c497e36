// Sprite sheet files: a sheet decodes to a whole 384 x 384 image without a
// magenta pixel, or fails with one of the decoder's own errors; and what it
// decodes to does not depend on what the thread decoded before.

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "game/assets/sprite_appearances.h"

namespace {

// The result of one decode: the pixels, or the error text.
struct Outcome
{
    std::vector<uint8_t> pixels;
    std::string error;
};

Outcome decode(std::string_view bytes)
{
    Outcome outcome;
    outcome.pixels.assign(SpriteSheet::kPixelBytes, 0);
    try {
        SpriteAppearances::decodeSheet(bytes, outcome.pixels.data());
    } catch (const stdext::exception& e) {
        outcome.error = e.what();
        outcome.pixels.clear();
    }
    return outcome;
}

// A full sheet of one colour, decoded between two runs of the input so the
// thread's buffer holds other bytes the second time.
const std::string& fillerSheet()
{
    static const std::string sheet = [] {
        std::string bitmap(SpriteSheet::kMaxDecodedBytes, char(0x5a));
        bitmap[10] = 122, bitmap[11] = 0, bitmap[12] = 0, bitmap[13] = 0;
        lzma_options_lzma options{};
        lzma_lzma_preset(&options, 1);
        lzma_stream stream = LZMA_STREAM_INIT;
        fuzz::check(lzma_alone_encoder(&stream, &options) == LZMA_OK, "no lzma encoder");
        std::string out(bitmap.size(), '\0');
        stream.next_in = reinterpret_cast<const uint8_t*>(bitmap.data());
        stream.avail_in = bitmap.size();
        stream.next_out = reinterpret_cast<uint8_t*>(out.data());
        stream.avail_out = out.size();
        fuzz::check(lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END, "the filler does not compress");
        out.resize(out.size() - stream.avail_out);
        lzma_end(&stream);
        return std::string("\x01\0\0\0\0\0", 6) + out;
    }();
    return sheet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome first = decode(bytes);
    fuzz::check(decode(fillerSheet()).error.empty(), "the filler sheet does not decode");
    const Outcome again = decode(bytes);
    fuzz::check(first.error == again.error, "a sheet fails differently after another sheet");
    fuzz::check(first.pixels == again.pixels, "a sheet decodes differently after another sheet");
    if (!first.error.empty()) {
        const std::string_view error = first.error;
        fuzz::check(error == "LZMA decompression failed" || error == "sprite sheet image offset out of bounds" ||
                        error == "sprite sheet header is truncated" ||
                        error.starts_with("failed to initialize lzma raw decoder result: "),
                    "unexpected sheet error: " + first.error);
        return 0;
    }
    for (size_t i = 0; i < first.pixels.size(); i += 4) {
        const uint8_t* p = first.pixels.data() + i;
        fuzz::check(!(p[0] == 255 && p[1] == 0 && p[2] == 255), "a magenta pixel survived");
    }
    return 0;
}
