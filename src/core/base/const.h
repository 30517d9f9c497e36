#pragma once

#include <cstdint>

namespace Fw {

enum LogLevel : uint8_t { LogFine = 0, LogDebug, LogInfo, LogWarning, LogError, LogFatal };

} // namespace Fw
