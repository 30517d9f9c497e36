/*
 * Converts points, sizes, rectangles, colors and numbers to and from text. Geometry and colors go
 * through their stream operators, while int and float are checked character by character before
 * the C library converts them. The cast functions report bad text by returning false; safe_cast to
 * int and the typed splits throw cast_exception instead.
 */
#include "core/stdext/cast.h"

#include <cstdlib>
#include <sstream>

#include "core/stdext/exception.h"

namespace stdext {

namespace {

template<typename T>
std::string writeValue(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The read succeeded when every field was read and nothing at all follows.
template<typename T>
bool readWhole(std::string_view text, T& value)
{
    std::istringstream in{std::string(text)};
    in >> value;
    // Requires eofbit alone: the last read must run into the end of the text. Bad or missing
    // fields set failbit, and a trailing space stops the read early, leaving eofbit clear.
    return in.rdstate() == std::ios::eofbit;
}

int parseInt(const std::string& text)
{
    // atol stops quietly at the first character it does not know and would read "12a" as 12, so
    // every character is checked first.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!is_digit(c) && !(c == '-' && i == 0))
            throw_cast_exception();
    }
    return int(std::atol(text.c_str()));
}

float parseFloat(const std::string& text)
{
    int points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // A point may appear once and be neither first nor last: "1.5" passes, ".5", "5." and
            // "1.2.3" throw. "-.5" passes, as its point is second.
            if (++points > 1 || i == 0 || i + 1 == text.size())
                throw_cast_exception();
        } else if (!is_digit(c) && !(c == '-' && i == 0)) {
            throw_cast_exception();
        }
    }
    return float(std::atof(text.c_str()));
}

template<typename T, typename Convert>
std::vector<T> splitAs(std::string_view text, std::string_view separators, Convert convert)
{
    std::vector<T> values;
    // A throw from convert leaves at once, and the values gathered so far are lost with the
    // vector.
    for (const auto& piece : split(text, separators))
        values.push_back(convert(piece));
    return values;
}

} // namespace

bool cast(const TPoint<int>& value, std::string& text)
{
    text = writeValue(value);
    return true;
}

bool cast(const TSize<int>& value, std::string& text)
{
    text = writeValue(value);
    return true;
}

bool cast(const TRect<int>& value, std::string& text)
{
    text = writeValue(value);
    return true;
}

bool cast(const Color& value, std::string& text)
{
    text = writeValue(value);
    return true;
}

bool cast(const std::string& text, Color& value)
{
    return readWhole(text, value);
}

bool cast(std::string_view text, TPoint<int>& value)
{
    return readWhole(text, value);
}

bool cast(std::string_view text, TSize<int>& value)
{
    return readWhole(text, value);
}

bool cast(std::string_view text, TRect<int>& value)
{
    return readWhole(text, value);
}

template<>
int safe_cast<int, std::string>(const std::string& value)
{
    return parseInt(value);
}

template<>
std::string safe_cast<std::string, std::string>(const std::string& value)
{
    return value;
}

std::string to_string(const Color& value)
{
    return writeValue(value);
}

std::string to_string(const TRect<int>& value)
{
    return writeValue(value);
}

std::string to_string(const TSize<int>& value)
{
    return writeValue(value);
}

std::string to_string(const TPoint<int>& value)
{
    return writeValue(value);
}

template<>
std::vector<int> split<int>(std::string_view text, std::string_view separators)
{
    // Uses the same parser as safe_cast, so a piece with a space, as in "1, 2" split at the comma,
    // throws.
    return splitAs<int>(text, separators, parseInt);
}

template<>
std::vector<float> split<float>(std::string_view text, std::string_view separators)
{
    return splitAs<float>(text, separators, parseFloat);
}

template<>
std::vector<Color> split<Color>(std::string_view text, std::string_view separators)
{
    return splitAs<Color>(text, separators, [](const std::string& piece) {
        Color color;
        if (!cast(piece, color))
            throw_cast_exception();
        return color;
    });
}

template<>
std::vector<std::string> split<std::string>(std::string_view text, std::string_view separators)
{
    // Without a template argument this picks the plain split, since T cannot be deduced; naming
    // the type would call this function again.
    return split(text, separators);
}

} // namespace stdext
