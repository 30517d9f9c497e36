// The message hot paths beside plain references doing the same work in the
// same run: building and parsing messages of mixed widths beside raw stores
// and loads, the message cipher's encrypt and decrypt each beside the
// textbook block-by-block loop of the same direction, and the inflater beside
// zlib alone.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/raw_deflate.h"
#include "net/xtea_cipher.h"
#include "textbook_xtea.h"

namespace {

// One record of mixed widths, as a game message holds them.
constexpr size_t kRecordSize = 1 + 2 + 4 + 8 + 2 + 5;
// 60000 / 22 gives 2727 records, or 59994 bytes, so a whole run of records stays under the 65536
// bytes the raw reference allocates.
constexpr size_t kRecords = 60000 / kRecordSize;
// The size must stay a multiple of 8, the XTEA block size: 65528 bytes make 8191 whole blocks.
constexpr size_t kCipherBytes = 65536 - 8;
const XteaCipher::Key kKey{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

void buildAndParseMessages(benchmark::State& state)
{
    auto out = std::make_shared<OutputMessage>();
    auto in = std::make_shared<InputMessage>();
    for (auto _ : state) {
        // The same two messages serve every iteration, so the output has to be emptied first or
        // the records would pile up from one iteration to the next.
        out->reset();
        for (size_t i = 0; i < kRecords; ++i) {
            out->addU8(uint8_t(i));
            out->addU16(uint16_t(i));
            out->addU32(uint32_t(i));
            out->addU64(i);
            out->addString("hello");
        }
        in->setBuffer(out->getBuffer());
        uint64_t sum = 0;
        while (!in->eof()) {
            sum += in->getU8() + in->getU16() + in->getU32() + in->getU64();
            sum += in->getString().size();
        }
        // Keeps the sum observable, so the compiler cannot drop the parsing as dead code.
        benchmark::DoNotOptimize(sum);
    }
    // Each byte counts once although it is both written and read; the raw reference counts the
    // same way, which keeps the two rates comparable.
    state.SetBytesProcessed(int64_t(state.iterations() * kRecords * kRecordSize));
}

// The type of the argument sets the width written, so callers cast each value. memcpy is needed
// because fields are unaligned: the 16-bit field of the first record starts at offset 1. Nothing
// checks bounds; the caller provides the room.
template<typename T>
void put(std::vector<uint8_t>& buffer, size_t& at, T value)
{
    std::memcpy(buffer.data() + at, &value, sizeof(T));
    at += sizeof(T);
}

// T appears only in the return type and cannot be deduced, so each call names the width to read.
template<typename T>
T take(const std::vector<uint8_t>& buffer, size_t& at)
{
    T value;
    std::memcpy(&value, buffer.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

// The same records with unchecked host-order stores and loads.
void rawStoresAndLoads(benchmark::State& state)
{
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        size_t at = 0;
        for (size_t i = 0; i < kRecords; ++i) {
            put(buffer, at, uint8_t(i));
            put(buffer, at, uint16_t(i));
            put(buffer, at, uint32_t(i));
            put(buffer, at, uint64_t(i));
            put(buffer, at, uint16_t(5));
            std::memcpy(buffer.data() + at, "hello", 5);
            at += 5;
        }
        // Reading stops where the writing ended, at 59994, not at the end of the larger buffer.
        const size_t end = at;
        at = 0;
        uint64_t sum = 0;
        while (at < end) {
            sum += take<uint8_t>(buffer, at) + take<uint16_t>(buffer, at) + take<uint32_t>(buffer, at) +
                   take<uint64_t>(buffer, at);
            const uint16_t length = take<uint16_t>(buffer, at);
            sum += std::string(reinterpret_cast<const char*>(buffer.data() + at), length).size();
            at += length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kRecords * kRecordSize));
}

void xteaEncrypt(benchmark::State& state)
{
    // The buffer is filled once and each pass works on what the last one left. XTEA does the same
    // operations whatever the data, so the changing contents do not affect the timing.
    std::vector<uint8_t> data(kCipherBytes, 0x5A);
    for (auto _ : state) {
        XteaCipher::encryptBlocks(data.data(), data.size(), kKey);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

void xteaDecrypt(benchmark::State& state)
{
    // These bytes need not be real ciphertext: decryption accepts any whole blocks.
    std::vector<uint8_t> data(kCipherBytes, 0x5A);
    for (auto _ : state) {
        XteaCipher::decryptBlocks(data.data(), data.size(), kKey);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

// References: the textbook loops over the same bytes, encrypt beside the
// cipher's encrypt and decrypt beside its decrypt.
void referenceXteaEncrypt(benchmark::State& state)
{
    std::vector<uint8_t> data(kCipherBytes, 0x5A);
    for (auto _ : state) {
        textbookxtea::encrypt(data.data(), data.size(), kKey);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

void referenceXteaDecrypt(benchmark::State& state)
{
    std::vector<uint8_t> data(kCipherBytes, 0x5A);
    for (auto _ : state) {
        textbookxtea::decrypt(data.data(), data.size(), kKey);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

// Builds the same packet on each call, so both inflate benchmarks get equal input. Item 150, for
// example, reads "creature 53 moves to 37; ". An item has at most 27 characters, so the text ends
// below 48027 bytes and fits a 65536-byte output.
std::string compressedPacket()
{
    std::string plain;
    for (int i = 0; plain.size() < 48000; ++i)
        plain += "creature " + std::to_string(i % 97) + " moves to " + std::to_string(i * 7 % 1013) + "; ";
    return testsupport::deflateRaw(plain, 6);
}

void inflateMessages(benchmark::State& state)
{
    const std::string packet = compressedPacket();
    MessageInflater inflater;
    auto message = std::make_shared<InputMessage>();
    size_t produced = 0;
    for (auto _ : state) {
        // Inflating changes the message itself, so the compressed packet is loaded again for each
        // iteration.
        message->setBuffer(packet);
        if (!inflater.inflate(*message))
            state.SkipWithError("the packet did not inflate");
        produced = message->getMessageSize();
    }
    // The rate counts inflated bytes, not the smaller packet, as the zlib reference does.
    state.SetBytesProcessed(int64_t(state.iterations() * produced));
}

void zlibAlone(benchmark::State& state)
{
    std::string packet = compressedPacket();
    std::vector<uint8_t> output(65536);
    // Zeroed fields leave the allocator pointers null, which makes zlib use its default allocator.
    z_stream z{};
    // Negative window bits select raw deflate, without zlib header or trailer, with a 32 KB
    // window.
    inflateInit2(&z, -15);
    size_t produced = 0;
    for (auto _ : state) {
        // Rewinds the stream but keeps its allocated state, so set-up cost stays out of the loop.
        inflateReset(&z);
        z.next_in = reinterpret_cast<Bytef*>(packet.data());
        z.avail_in = uInt(packet.size());
        z.next_out = output.data();
        z.avail_out = uInt(output.size());
        inflate(&z, Z_FINISH);
        // zlib counts avail_out down as it writes, so the difference is the size produced.
        produced = output.size() - z.avail_out;
        benchmark::DoNotOptimize(output.data());
    }
    inflateEnd(&z);
    state.SetBytesProcessed(int64_t(state.iterations() * produced));
}

} // namespace

BENCHMARK(buildAndParseMessages);
BENCHMARK(rawStoresAndLoads);
BENCHMARK(xteaEncrypt);
BENCHMARK(xteaDecrypt);
BENCHMARK(referenceXteaEncrypt);
BENCHMARK(referenceXteaDecrypt);
BENCHMARK(inflateMessages);
BENCHMARK(zlibAlone);

// The benchmark filter is a case-sensitive regular expression: xtea selects only the cipher's two
// runs, while [Xx]tea also takes in their references.
BENCHMARK_MAIN();
