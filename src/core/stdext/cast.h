#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/stdext/string.h"

namespace stdext {

// Value to text: always succeeds.
bool cast(const TPoint<int>& value, std::string& text);
bool cast(const TSize<int>& value, std::string& text);
bool cast(const TRect<int>& value, std::string& text);
bool cast(const Color& value, std::string& text);

// Text to value: true only when the whole text was read as the value, trailing
// white space included ("10 20 " is no point). On false the value holds
// unspecified contents.
bool cast(const std::string& text, Color& value);
bool cast(std::string_view text, TPoint<int>& value);
bool cast(std::string_view text, TSize<int>& value);
bool cast(std::string_view text, TRect<int>& value);

// Throws cast_exception when the value cannot be converted.
template<typename R, typename T>
R safe_cast(const T& value);
// Only "-" and digits, the "-" first: "" and "-" give 0; "+1", " 1", "1.0" throw.
template<>
int safe_cast<int, std::string>(const std::string& value);
template<>
std::string safe_cast<std::string, std::string>(const std::string& value);

std::string to_string(const Color& value);
std::string to_string(const TRect<int>& value);
std::string to_string(const TSize<int>& value);
std::string to_string(const TPoint<int>& value);

// A separated list of values (pieces as the plain split gives them). The first
// piece that is no such value throws cast_exception. Instances: int, float,
// Color and std::string.
template<typename T>
std::vector<T> split(std::string_view text, std::string_view separators);
template<>
std::vector<int> split<int>(std::string_view text, std::string_view separators);
template<>
std::vector<float> split<float>(std::string_view text, std::string_view separators);
template<>
std::vector<Color> split<Color>(std::string_view text, std::string_view separators);
template<>
std::vector<std::string> split<std::string>(std::string_view text, std::string_view separators);

} // namespace stdext
