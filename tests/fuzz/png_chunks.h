#pragma once

// What the PNG fuzz targets share: the checksums of a mutated input made
// right, since libpng refuses a critical chunk whose checksum is wrong and
// most mutations would end there.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

namespace fuzz {

constexpr size_t kPngSignatureSize = 8;
// A chunk: its data's length and its type, the data, a checksum of type and data.
constexpr size_t kPngChunkHeader = 8;
constexpr size_t kPngChunkChecksum = 4;

inline uint32_t bigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Each whole chunk gets the checksum of its type and data.
inline std::vector<uint8_t> withChunkChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    for (size_t pos = kPngSignatureSize; pos + kPngChunkHeader + kPngChunkChecksum <= size;) {
        const uint32_t length = bigEndian(data + pos);
        const size_t checksumAt = pos + kPngChunkHeader + length;
        if (uint64_t(checksumAt) + kPngChunkChecksum > size)
            break;
        const uint32_t checksum = uint32_t(crc32(0, bytes.data() + pos + 4, uInt(length + 4)));
        for (size_t i = 0; i < kPngChunkChecksum; ++i)
            bytes[checksumAt + i] = uint8_t(checksum >> (24 - 8 * i));
        pos = checksumAt + kPngChunkChecksum;
    }
    return bytes;
}

} // namespace fuzz
