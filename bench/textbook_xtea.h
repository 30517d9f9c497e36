#pragma once

// The textbook XTEA loops the cipher benchmarks measure against: one 8-byte
// block at a time, all 32 cycles, each block read as two host-order words.
// Host order is the cipher's little-endian order on the machines we build
// for, so the bytes come out as the message cipher's do.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textbookxtea {

static_assert(std::endian::native == std::endian::little, "the textbook loops read little-endian words");

using Key = std::array<uint32_t, 4>;

inline constexpr uint32_t kDelta = 0x9E3779B9;
inline constexpr int kCycles = 32;

inline void encrypt(uint8_t* data, size_t size, const Key& key)
{
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint32_t v[2];
        std::memcpy(v, data + at, 8);
        uint32_t sum = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            v[0] += (((v[1] << 4) ^ (v[1] >> 5)) + v[1]) ^ (sum + key[sum & 3]);
            sum += kDelta;
            v[1] += (((v[0] << 4) ^ (v[0] >> 5)) + v[0]) ^ (sum + key[(sum >> 11) & 3]);
        }
        std::memcpy(data + at, v, 8);
    }
}

inline void decrypt(uint8_t* data, size_t size, const Key& key)
{
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint32_t v[2];
        std::memcpy(v, data + at, 8);
        uint32_t sum = kDelta * kCycles;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            v[1] -= (((v[0] << 4) ^ (v[0] >> 5)) + v[0]) ^ (sum + key[(sum >> 11) & 3]);
            sum -= kDelta;
            v[0] -= (((v[1] << 4) ^ (v[1] >> 5)) + v[1]) ^ (sum + key[sum & 3]);
        }
        std::memcpy(data + at, v, 8);
    }
}

} // namespace textbookxtea
