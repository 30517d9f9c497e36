/*
 * Byte-level text editing, with conversions between text and numbers, IPv4 addresses, dates and
 * paths, and a checksum over raw bytes. The edits change the caller's string in place, while the
 * parsers read a view and return new values. The edits and the decimal parsers share the header's
 * ASCII classification functions, so the process locale does not affect them. Unusable input is
 * either read leniently, as in the decimal parsers, or reported by an exception. Nothing is kept
 * between calls.
 */
#include "core/stdext/string.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include <asio/ip/address_v4.hpp>
#include <zlib.h>

#include "core/stdext/exception.h"

namespace stdext {

void tolower(std::string& text)
{
    for (char& c : text)
        c = to_lower(c);
}

void toupper(std::string& text)
{
    for (char& c : text)
        c = to_upper(c);
}

void ltrim(std::string& text)
{
    size_t first = 0;
    while (first < text.size() && is_space(text[first]))
        ++first;
    text.erase(0, first);
}

void rtrim(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && is_space(text[end - 1]))
        --end;
    text.resize(end);
}

void trim(std::string& text)
{
    ltrim(text);
    rtrim(text);
}

void trimSpacesAndNewlines(std::string& text)
{
    size_t first = 0;
    while (first < text.size() && is_space(text[first]))
        ++first;
    // Stopping at first keeps the two ends from crossing: in a text of blanks alone both equal its
    // size and nothing is left. For "  ab " first is 2 and end is 4, so two bytes are erased in
    // front and the rest is cut to length 2.
    size_t end = text.size();
    while (end > first && is_space(text[end - 1]))
        --end;
    if (first > 0)
        text.erase(0, first);
    text.resize(end - first);
}

void eraseWhiteSpace(std::string& text)
{
    std::erase_if(text, is_space);
}

void ucwords(std::string& text)
{
    bool wordStart = true;
    for (char& c : text) {
        if (is_space(c)) {
            wordStart = true;
        } else if (wordStart) {
            c = to_upper(c);
            // The first non-blank byte uses up the word start even when it is no letter, so "3d"
            // stays "3d".
            wordStart = false;
        }
    }
}

void replace_all(std::string& text, std::string_view search, std::string_view replacement)
{
    // An empty search text is found at every position, so the loop below would not end.
    if (search.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Stepping over the inserted text lets a replacement contain the search text: "a" can
        // become "aa" without matching itself again.
        pos += replacement.size();
    }
}

std::vector<std::string> split(std::string_view text, std::string_view separators)
{
    std::vector<std::string> pieces;
    if (separators.empty()) {
        if (!text.empty())
            pieces.emplace_back(text);
        return pieces;
    }

    // One lookup per byte, whatever the size of the set. The casts to uint8_t keep bytes from 128
    // up from becoming negative indexes where char is signed.
    bool isSeparator[256] = {};
    for (const char c : separators)
        isSeparator[uint8_t(c)] = true;

    const size_t size = text.size();
    size_t pos = 0;
    while (pos < size) {
        while (pos < size && isSeparator[uint8_t(text[pos])])
            ++pos;
        const size_t start = pos;
        while (pos < size && !isSeparator[uint8_t(text[pos])])
            ++pos;
        // Separators at the end of the text leave pos equal to start, which must not add an empty
        // piece.
        if (pos > start)
            pieces.emplace_back(text.substr(start, pos - start));
    }
    return pieces;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    if (parts.empty())
        return {};
    // The subtraction relies on the empty case having returned above; on an empty list it would
    // wrap to a huge size.
    size_t total = separator.size() * (parts.size() - 1);
    for (const auto& part : parts)
        total += part.size();
    std::string result;
    result.reserve(total);
    result += parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        result += separator;
        result += parts[i];
    }
    return result;
}

int64_t to_number(std::string_view text)
{
    // Unsigned arithmetic: an over-long number wraps instead of overflowing.
    uint64_t magnitude = 0;
    bool negative = false;
    bool seenDigit = false;
    bool seenPoint = false;
    int firstFraction = -1;

    // "-3.5" sets negative, reads 3 into the magnitude and keeps 5 as the first fraction digit;
    // the magnitude is rounded up to 4 before the sign is applied, giving -4. Skipped bytes do not
    // end the number, so "1a2" reads as 12.
    for (const char c : text) {
        if (is_digit(c)) {
            if (!seenPoint) {
                magnitude = magnitude * 10 + uint64_t(c - '0');
            } else if (firstFraction < 0) {
                firstFraction = c - '0';
            }
            seenDigit = true;
        } else if (c == '-') {
            // A "-" after a digit is skipped like other bytes: "5-3" reads as 53.
            if (!seenDigit)
                negative = true;
        } else if (c == '.') {
            seenPoint = true;
        }
    }

    if (!seenDigit)
        return 0;
    if (firstFraction >= 5)
        ++magnitude;
    // Negating while still unsigned also covers 2^63, whose positive value int64_t cannot hold.
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

std::vector<int64_t> extractNumbers(std::string_view text)
{
    std::vector<int64_t> numbers;
    if (text.size() > 2)
        numbers.reserve(text.size() / 3);

    // Index of the byte that ended the previous run of digits, if any.
    size_t previousEnd = std::string_view::npos;
    size_t i = 0;
    while (i < text.size()) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        uint64_t magnitude = 0;
        while (i < text.size() && is_digit(text[i]))
            magnitude = magnitude * 10 + uint64_t(text[i++] - '0');

        // In "1-2" the first run ends at index 1 and the next starts at 2, so the "-" is a
        // separator and the result is 1 and 2. In "1,-2" the second run starts at 3, two past the
        // end, and gives -2.
        const bool followsPrevious = previousEnd != std::string_view::npos && start == previousEnd + 1;
        const bool negative = !followsPrevious && start > 0 && text[start - 1] == '-';
        numbers.push_back(negative ? int64_t(0 - magnitude) : int64_t(magnitude));
        previousEnd = i;
    }

    if (numbers.empty())
        numbers.push_back(0);
    return numbers;
}

std::string dec_to_hex(uint64_t value)
{
    // Sixteen digits hold any 64-bit value, so the conversion cannot run out of room. No
    // terminator is written; the returned pointer marks the end.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
    return std::string(buffer, result.ptr);
}

uint64_t hex_to_dec(std::string_view text)
{
    uint64_t value = 0;
    // Parsing stops at the first byte that is no hexadecimal digit, and what follows is ignored:
    // "1fz" gives 31. A "0x" prefix is not recognised, so "0x10" gives 0.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (result.ec != std::errc())
        throw string_error("Invalid hexadecimal input");
    return value;
}

namespace {

// The integer's bytes in memory are the address's numbers in text order.
uint32_t networkToHost(uint32_t address)
{
    // Going through the bytes gives the same result on little-endian and big-endian machines.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint32_t hostToNetwork(uint32_t value)
{
    uint32_t address;
    auto* bytes = reinterpret_cast<uint8_t*>(&address);
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
    return address;
}

} // namespace

std::string ip_to_string(uint32_t address)
{
    // asio's integer form of an address is in host order, hence the conversion here and its
    // inverse in string_to_ip.
    return asio::ip::address_v4(networkToHost(address)).to_string();
}

uint32_t string_to_ip(std::string_view text)
{
    // The parser reads a zero-terminated text; an embedded NUL would cut it short.
    if (text.find('\0') != std::string_view::npos)
        throw asio::system_error(asio::error::invalid_argument);
    return hostToNetwork(asio::ip::make_address_v4(std::string(text)).to_uint());
}

std::vector<uint32_t> listSubnetAddresses(uint32_t address, uint8_t prefixLength)
{
    constexpr uint8_t kShortestPrefix = 16;

    // Returning here also keeps the shift below under 32 bits, past which it would be undefined.
    if (prefixLength >= 32)
        return {address};
    if (prefixLength < kShortestPrefix)
        throw exception(
            "listSubnetAddresses: prefix length {} would list more than 65536 addresses (shortest allowed is {})",
            prefixLength, kShortestPrefix);

    // A prefix of 24 gives the mask 0xFF, and the shortest, 16, gives 0xFFFF.
    const uint32_t hostMask = 0xFFFFFFFFu >> prefixLength;
    const uint32_t network = networkToHost(address) & ~hostMask;

    std::vector<uint32_t> addresses;
    addresses.reserve(size_t(hostMask) + 1);
    for (uint64_t host = 0; host <= hostMask; ++host) {
        const uint32_t candidate = network | uint32_t(host);
        const uint32_t last = candidate & 0xFF;
        if (last == 0 || last == 255)
            continue;
        addresses.push_back(hostToNetwork(candidate));
    }
    return addresses;
}

std::string date_time_string(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's structure, so threads do not share a result buffer.
    localtime_r(&now, &local);
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof(buffer), format, &local);
    // strftime returns 0 when the text does not fit and also when the format produces no text;
    // both throw.
    if (length == 0)
        throw string_error("Failed to format date-time string");
    return std::string(buffer, length);
}

std::string resolve_path(std::string_view path, std::string_view sourcePath)
{
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    const size_t slash = sourcePath.rfind('/');
    if (slash == std::string_view::npos)
        throw string_error("Invalid source path '" + std::string(sourcePath) + "' for file '" + std::string(path) +
                           "'");
    std::string result;
    result.reserve(slash + 1 + path.size());
    // The slash is kept, so "c.png" named in "a/b.txt" becomes "a/c.png". Parts such as ".." are
    // copied unchanged.
    result.append(sourcePath.substr(0, slash + 1));
    result.append(path);
    return result;
}

uint32_t computeChecksum(std::span<const uint8_t> data)
{
    // This call returns Adler-32's starting value, 1, which is also the result for an empty span.
    uLong checksum = adler32(0L, Z_NULL, 0);
    // zlib takes the length as a 32-bit count: feed very large spans in pieces.
    constexpr size_t kChunk = 1u << 30;
    for (size_t offset = 0; offset < data.size(); offset += kChunk) {
        const size_t length = std::min(kChunk, data.size() - offset);
        // Passing the running checksum back in makes the pieces add up to the checksum of the
        // whole span.
        checksum = adler32(checksum, data.data() + offset, uInt(length));
    }
    return uint32_t(checksum);
}

} // namespace stdext
