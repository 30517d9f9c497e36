#pragma once

// "packet.log" in the process's current directory: one entry per server
// message that failed to parse. It is capped at 1 MiB: an entry that would
// take the file past the cap first turns the file into "packet.log.1"
// (replacing an older one) and starts a new one; when that rename fails, the
// file is started again in place.

#include <cstdint>
#include <string_view>

namespace packetlog {

inline constexpr std::string_view kFileName = "packet.log";
inline constexpr std::string_view kOlderFileName = "packet.log.1";
inline constexpr uintmax_t kMaxFileSize = uintmax_t(1) << 20;

// Appends the entry as it stands; a file that cannot be opened is skipped
// silently.
void append(std::string_view entry);

} // namespace packetlog
