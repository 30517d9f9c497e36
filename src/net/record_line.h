#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One line of a packet record: a direction ('<' received, '>' sent), the
// milliseconds since the recording began, and the message bytes in
// hexadecimal, separated by blanks and ended by a line feed.
struct RecordLine
{
    char direction = '<';
    int64_t time = 0;
    std::vector<uint8_t> data;
};

namespace records {

// The directory, under the current one, that holds the record files.
inline constexpr std::string_view kDirectory = "records";

// Exactly three tokens: a one-character direction of '<' or '>', a
// non-negative decimal time and a non-empty even run of hexadecimal digits of
// at most maxBytes bytes. Nothing for any other line (an empty one included).
std::optional<RecordLine> parseLine(std::string_view line, size_t maxBytes);
// The line as written, lower-case digits, with its line feed.
std::string formatLine(char direction, int64_t time, std::span<const uint8_t> data);
// Whether a record name is a plain file name: it cannot leave the directory.
bool isPlainName(std::string_view name);

} // namespace records
