/*
 * Turns one line of a packet record into its fields and back. Parsing cuts the line into views of
 * the caller's text, then checks direction, time and bytes in turn and gives nothing at the first
 * that fails. Formatting writes the same layout, so its lines parse back if the direction is
 * valid, the time is not negative and the data is neither empty nor over the limit.
 */
#include "net/record_line.h"

#include <array>
#include <charconv>

#include "core/resources/resource_manager.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr size_t kTokens = 3;

// The blank-separated tokens; more than kTokens are counted but not kept.
size_t splitTokens(std::string_view line, std::array<std::string_view, kTokens>& tokens)
{
    size_t count = 0;
    size_t at = line.find_first_not_of(kBlanks);
    while (at != std::string_view::npos) {
        // A token that ends the line has no blank after it; npos is cut to the line's size, from
        // which the next search ends the loop.
        const size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
        if (count < kTokens)
            tokens[count] = line.substr(at, end - at);
        ++count;
        at = line.find_first_not_of(kBlanks, end);
    }
    return count;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> parseHex(std::string_view hex, size_t maxBytes)
{
    // Checked before the allocation, so the limit also bounds the memory taken.
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > maxBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The digits 3f give 3 << 4 | 15, which is 63.
        bytes[i] = uint8_t(high << 4 | low);
    }
    return bytes;
}

} // namespace

namespace records {

std::optional<RecordLine> parseLine(std::string_view line, size_t maxBytes)
{
    std::array<std::string_view, kTokens> tokens;
    if (splitTokens(line, tokens) != kTokens)
        return std::nullopt;
    const std::string_view direction = tokens[0];
    if (direction != "<" && direction != ">")
        return std::nullopt;
    RecordLine record;
    record.direction = direction[0];
    const std::string_view time = tokens[1];
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), record.time);
    // from_chars stops without an error at the first non-digit, so 12x fails only the end check;
    // it also accepts a minus sign, hence the last test.
    if (error != std::errc() || end != time.data() + time.size() || record.time < 0)
        return std::nullopt;
    auto data = parseHex(tokens[2], maxBytes);
    if (!data)
        return std::nullopt;
    record.data = std::move(*data);
    return record;
}

std::string formatLine(char direction, int64_t time, std::span<const uint8_t> data)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string line;
    // Two digits a byte, 4 characters for direction, blanks and line feed, and 20 for the longest
    // 64-bit time with its sign.
    line.reserve(data.size() * 2 + 24);
    line += direction;
    line += ' ';
    line += std::to_string(time);
    line += ' ';
    for (const uint8_t byte : data) {
        line += kDigits[byte >> 4];
        line += kDigits[byte & 0xF];
    }
    line += '\n';
    return line;
}

bool isPlainName(std::string_view name)
{
    return isConfinedWriteName(name) && name != "." && name.find_first_of("/\\") == std::string_view::npos;
}

} // namespace records
