// Fuzz target for the reads of a received message: the first bytes choose a
// sequence of reads, the rest is the message. Every read either returns the
// little-endian value at the read position and moves by its width, or fails
// with the buffer's error and leaves the position where it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "net/input_message.h"

namespace {

// The first input byte is taken modulo this plus one, so a plan holds 0 to 32 steps.
constexpr size_t kMaxReads = 32;

// Rebuilds the value from the raw bytes, apart from the reader: 34 12 at width 2 gives 0x34 | 0x12
// << 8 = 0x1234. The indexing is unchecked, so callers first make sure that at + width stays
// within data. The cast through uint8_t keeps bytes from 0x80 up from sign-extending into the
// higher bits.
uint64_t expectedValue(const std::string& data, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(uint8_t(data[at + i])) << (8 * i);
    return value;
}

uint64_t readWidth(InputMessage& message, size_t width, bool peek)
{
    switch (width) {
        case 1:
            return peek ? message.peekU8() : message.getU8();
        case 2:
            return peek ? message.peekU16() : message.getU16();
        case 4:
            return peek ? message.peekU32() : message.getU32();
        default:
            return peek ? message.peekU64() : message.getU64();
    }
}

void checkNumber(InputMessage& message, const std::string& data, size_t width, bool peek)
{
    const int before = message.getReadSize();
    // The sign is tested first because a negative position cast to size_t would become huge and
    // could wrap in the sum.
    const bool fits = before >= 0 && size_t(before) + width <= data.size();
    uint64_t value = 0;
    const bool failed = fuzz::fails([&] { value = readWidth(message, width, peek); });
    fuzz::check(failed == !fits, "a read fails exactly when it passes the end");
    if (failed) {
        fuzz::check(message.getReadSize() == before, "a failed read moved the position");
        return;
    }
    fuzz::check(value == expectedValue(data, size_t(before), width), "a read gave another value");
    fuzz::check(message.getReadSize() == before + int(peek ? 0 : width), "a read moved by another width");
}

void checkString(InputMessage& message, const std::string& data)
{
    const int before = message.getReadSize();
    std::string text;
    const bool failed = fuzz::fails([&] { text = message.getString(); });
    if (size_t(before) + 2 > data.size()) {
        fuzz::check(failed && message.getReadSize() == before, "a string without its length was read");
        return;
    }
    const size_t length = size_t(expectedValue(data, size_t(before), 2));
    const bool fits = size_t(before) + 2 + length <= data.size();
    fuzz::check(failed == !fits, "a string fails exactly when it passes the end");
    // A string whose bytes do not fit still consumes its length word. With the body 05 00 41 read
    // from 0, the length is 5 and 2 + 5 exceeds 3, so the read fails and the position stays at 2.
    fuzz::check(message.getReadSize() == before + 2 + int(fits ? length : 0), "a string moved wrongly");
    if (fits)
        fuzz::check(text == data.substr(size_t(before) + 2, length), "a string gave other bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    // The plan never takes more than what follows the first byte: 40 in a 5-byte input asks for 40
    // % 33 = 7 steps but gets 4, leaving an empty body. An empty input skips data[0] altogether.
    const size_t reads = size == 0 ? 0 : std::min<size_t>(data[0] % (kMaxReads + 1), size - 1);
    const std::string plan(reinterpret_cast<const char*>(data) + (size ? 1 : 0), reads);
    const std::string body(reinterpret_cast<const char*>(data) + (size ? 1 : 0) + reads, size - (size ? 1 : 0) - reads);

    InputMessage message;
    message.setBuffer(body);
    fuzz::check(message.getBuffer() == body, "the loaded message differs");
    for (const char step : plan) {
        const auto choice = uint8_t(step);
        // The last decimal digit picks the kind of step, while the width comes from the whole byte
        // modulo 4: 26 ends in 6, so it peeks, and 26 % 4 = 2 gives 4 bytes.
        switch (choice % 10) {
            case 8:
                checkString(message, body);
                break;
            case 9: {
                const int before = message.getReadSize();
                // Bytes ending in 9 run from 9 to 249, so a skip covers 0 to 24 bytes.
                if (!fuzz::fails([&] { message.skipBytes(choice / 10); }))
                    fuzz::check(message.getReadSize() == before + choice / 10, "a skip moved wrongly");
                break;
            }
            default:
                checkNumber(message, body, size_t(1) << (choice % 4), (choice % 10) >= 4);
        }
        // Checked after failed steps too, since the plan carries on from wherever they left the
        // position.
        fuzz::check(message.eof() == (message.getUnreadSize() <= 0), "eof disagrees with the unread size");
    }
    return 0;
}
