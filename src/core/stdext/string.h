#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stdext {

// White space is what isspace accepts in the "C" locale: blank, \t, \n, \v,
// \f and \r. Bytes 128 to 255 never are.
constexpr bool is_space(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr char to_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr char to_upper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// In-place edits. Case changes touch ASCII letters only.
void tolower(std::string& text);
void toupper(std::string& text);
void ltrim(std::string& text);
void rtrim(std::string& text);
void trim(std::string& text);
void trimSpacesAndNewlines(std::string& text);
void eraseWhiteSpace(std::string& text);
// Upper-cases the first byte of every blank-separated word; lowers nothing.
void ucwords(std::string& text);
// Replaces every occurrence, left to right; inserted text is never searched again.
void replace_all(std::string& text, std::string_view search, std::string_view replacement);

// The pieces between separator bytes (any byte of the set). No empty pieces,
// no trimming; an empty set gives the whole text as its only piece.
std::vector<std::string> split(std::string_view text, std::string_view separators);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Lenient reading of style values ("12px", "1.5", "-3px"): digits before the
// first point form the number, the first fraction digit rounds half away from
// zero, a leading "-" negates, every other byte is skipped.
int64_t to_number(std::string_view text);
// Every run of digits in the text; a "-" right before a run makes it negative,
// unless the run follows the previous one after a single byte. No digit at all
// gives the single value 0.
std::vector<int64_t> extractNumbers(std::string_view text);

std::string dec_to_hex(uint64_t value);
// Hexadecimal number at the start of the text; throws string_error
// "Invalid hexadecimal input" when there is none or it needs more than 64 bits.
uint64_t hex_to_dec(std::string_view text);

// IPv4 addresses are 32-bit integers in network byte order.
std::string ip_to_string(uint32_t address);
// Throws asio's system error when the text is not an IPv4 address.
uint32_t string_to_ip(std::string_view text);
// Every address of the subnet except the .0 and .255 of each block of 256.
// A prefix of 32 or more gives the address alone; prefixes shorter than 16,
// which would list more than 65,536 addresses, throw stdext::exception.
std::vector<uint32_t> listSubnetAddresses(uint32_t address, uint8_t prefixLength);

// The current local date and time in a strftime format, at most 127 characters.
std::string date_time_string(const char* format);

// The path of a file named inside another file: absolute paths stay, relative
// ones are taken from the naming file's directory.
std::string resolve_path(std::string_view path, std::string_view sourcePath);

// Adler-32 over the whole span.
uint32_t computeChecksum(std::span<const uint8_t> data);

} // namespace stdext
