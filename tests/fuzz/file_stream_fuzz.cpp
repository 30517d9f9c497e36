// File streams over memory: each typed reader agrees with a plain
// little-endian reading of the same bytes, fails exactly when too few bytes
// remain, and leaves the position where it was when it fails.
//
// The first byte says how many of the following bytes are operations; the
// rest is the stream's contents.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/resources/file_stream.h"
#include "fuzz_check.h"

namespace {

// Drives a file stream and a simple model of it, a byte view plus a position, through the same
// operations. The fuzzer entry point splits its input, builds one checker and feeds it an
// operation byte at a time. Each operation works out from the model what the stream must do,
// compares, and advances the model's position only on success. The state check after every
// operation then catches a stream that moved too far, too little or on a failure.
class StreamCheck
{
public:
    explicit StreamCheck(std::string_view contents) : m_bytes(contents), m_stream("fuzz.bin", contents) {}

    void run(uint8_t operation)
    {
        // One byte carries both choices: 100 gives argument 8 and operation 4, a get8, which
        // ignores the argument.
        const uint32_t argument = operation / kOperations;
        switch (operation % kOperations) {
            case 0:
                return readValue<uint8_t>([&] { return m_stream.getU8(); });
            case 1:
                return readValue<uint16_t>([&] { return m_stream.getU16(); });
            case 2:
                return readValue<uint32_t>([&] { return m_stream.getU32(); });
            case 3:
                return readValue<uint64_t>([&] { return m_stream.getU64(); });
            case 4:
                return readValue<int8_t>([&] { return m_stream.get8(); });
            case 5:
                return readValue<int16_t>([&] { return m_stream.get16(); });
            case 6:
                return readValue<int32_t>([&] { return m_stream.get32(); });
            case 7:
                return readValue<int64_t>([&] { return m_stream.get64(); });
            case 8:
                return readString();
            case 9:
                return reposition(0, argument * 3, [&](uint32_t to) { m_stream.seek(to); });
            case 10:
                return reposition(m_pos, argument, [&](uint32_t by) { m_stream.skip(by); });
            default:
                // The block size is 1 to 5, so the division in readBlocks never meets 0; the count
                // may be 0.
                return readBlocks(1 + argument % 5, argument / 5);
        }
    }

    void checkState() const
    {
        fuzz::check(m_stream.tell() == m_pos, "tell differs from the model");
        fuzz::check(m_stream.size() == m_bytes.size(), "size differs from the contents");
        fuzz::check(m_stream.eof() == (m_pos >= m_bytes.size()), "eof differs from the model");
    }

private:
    static constexpr uint8_t kOperations = 12;

    // Cannot wrap, because no operation moves m_pos past the end of the contents.
    size_t remaining() const { return m_bytes.size() - m_pos; }

    template<typename T, typename Read>
    void readValue(Read&& read)
    {
        if (remaining() < sizeof(T)) {
            fuzz::check(fuzz::fails(read), "a typed read past the end succeeded");
            return;
        }
        using U = std::make_unsigned_t<T>;
        // Assembled unsigned, then converted to T: bytes FE FF make 0xFFFE, which an int16_t reads
        // as -2.
        U expected = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            expected = U(expected | U(uint8_t(m_bytes[m_pos + i])) << (8 * i));
        fuzz::check(read() == T(expected), "a typed read differs from the little-endian bytes");
        m_pos += sizeof(T);
    }

    void readString()
    {
        if (remaining() < 2) {
            fuzz::check(fuzz::fails([&] { m_stream.getString(); }), "getString without a length succeeded");
            return;
        }
        const size_t length = uint8_t(m_bytes[m_pos]) | size_t(uint8_t(m_bytes[m_pos + 1])) << 8;
        // The check above guarantees two bytes, so this subtraction cannot wrap. On failure m_pos
        // stays before the length, so the stream has to give back the two length bytes too.
        if (remaining() - 2 < length) {
            fuzz::check(fuzz::fails([&] { m_stream.getString(); }), "getString past the end succeeded");
            return;
        }
        fuzz::check(m_stream.getString() == m_bytes.substr(m_pos + 2, length), "getString differs from the bytes");
        m_pos += 2 + length;
    }

    // A seek (from 0) or a skip (from the position) by the amount.
    template<typename Move>
    void reposition(size_t from, uint32_t amount, Move&& action)
    {
        const uint64_t target = uint64_t(from) + amount;
        // Landing exactly on the end is allowed; only going beyond it must fail.
        if (target > m_bytes.size()) {
            fuzz::check(fuzz::fails([&] { action(amount); }), "a seek past the end succeeded");
            return;
        }
        action(amount);
        m_pos = size_t(target);
    }

    void readBlocks(uint32_t blockSize, uint32_t count)
    {
        // Only whole blocks count, and a short read is no failure: with 7 bytes left, 4 blocks of
        // 3 yield 2, and the position moves by 6.
        const uint32_t expected = std::min<uint32_t>(count, uint32_t(remaining() / blockSize));
        // The extra byte guards the end of the largest possible read and keeps the buffer
        // non-empty when the count is 0.
        std::vector<char> buffer(size_t(blockSize) * count + 1, '\x5A');
        fuzz::check(m_stream.read(buffer.data(), blockSize, count) == expected, "read counts other blocks");
        const size_t bytes = size_t(expected) * blockSize;
        fuzz::check(std::string_view(buffer.data(), bytes) == m_bytes.substr(m_pos, bytes), "read copies other bytes");
        fuzz::check(
            std::all_of(buffer.begin() + std::ptrdiff_t(bytes), buffer.end(), [](char c) { return c == '\x5A'; }),
            "read writes past the blocks it counts");
        m_pos += bytes;
    }

    std::string_view m_bytes;
    FileStream m_stream;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Capped by what follows the first byte: in a 10-byte input, a first byte of 3 leaves 6 bytes
    // of contents, while 200 makes all 9 operations and the stream empty.
    const size_t operationCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* const operations = data + 1;
    StreamCheck check(fuzz::textOf(operations + operationCount, size - 1 - operationCount));
    for (size_t i = 0; i < operationCount; ++i) {
        check.run(operations[i]);
        check.checkState();
    }
    return 0;
}
