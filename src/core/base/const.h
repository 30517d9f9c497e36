#pragma once

#include <cstdint>

namespace Fw {

enum LogLevel : uint8_t { LogFine = 0, LogDebug, LogInfo, LogWarning, LogError, LogFatal };

} // namespace Fw

namespace Fw {

// Where a text (or an icon) sits inside its rectangle; the flags combine with
// bitwise or. Right wins over horizontal centre, bottom over vertical centre.
enum AlignmentFlag : uint32_t {
    AlignNone = 0,
    AlignLeft = 1,
    AlignRight = 2,
    AlignTop = 4,
    AlignBottom = 8,
    AlignHorizontalCenter = 16,
    AlignVerticalCenter = 32,
    AlignTopLeft = AlignTop | AlignLeft,
    AlignCenter = AlignVerticalCenter | AlignHorizontalCenter,
};

} // namespace Fw
