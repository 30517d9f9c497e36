#pragma once

#include <cstddef>
#include <cstdint>

#include "net/session_versions.h"

// What both message classes share: the buffer size, the header reserve that
// the client version picks, and little-endian stores and loads.
namespace netmsg {

inline constexpr size_t kBufferSize = 65536;
// The longest string a message carries (its length field is 16 bits wide, and
// the buffer holds no more).
inline constexpr size_t kMaxStringLength = 65536;

// Up to 1404 the reserve holds size, checksum and the u16 inner length; from
// 1405 size, checksum and the u8 padding count.
inline uint8_t headerReserveFor(uint16_t clientVersion)
{
    return clientVersion >= kPaddedFrameVersion ? 7 : 8;
}

template<typename T>
T loadLittleEndian(const uint8_t* bytes)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = T(value | (T(bytes[i]) << (8 * i)));
    return value;
}

template<typename T>
void storeLittleEndian(uint8_t* bytes, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
}

} // namespace netmsg
