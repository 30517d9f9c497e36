// The An+B test of the nth pseudo-classes.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "html/css/selector.h"
#include "html/dom/html_bytes.h"

namespace {

// An optional sign and decimal digits; what follows the digits is ignored.
// Nothing to read, or a value beyond 32 bits, gives none.
std::optional<int64_t> leadingInteger(std::string_view text)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        at = 1;
    if (at >= text.size() || !htmlbytes::isDigit(text[at]))
        return std::nullopt;
    int64_t value = 0;
    for (; at < text.size() && htmlbytes::isDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        // One more than the maximum is let through here, since "-2147483648" needs it; the range
        // test after the sign is applied refuses the positive one. Stopping inside the loop also
        // keeps a long run of digits from overflowing value.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    return value;
}

// Blanks go and letters become lower case, so " 2N + 1 " is read as "2n+1".
std::string compacted(const std::string& expression)
{
    std::string text;
    for (const char c : expression) {
        if (!htmlbytes::isSelectorSpace(c))
            text += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return text;
}

// A·n + B for some n of 0 or more, A not a bare sign.
bool matchesStep(int64_t position, std::string_view a, std::string_view b)
{
    const std::optional<int64_t> step = leadingInteger(a);
    const std::optional<int64_t> offset = b.empty() ? std::optional<int64_t>(0) : leadingInteger(b);
    if (!step || !offset)
        return false;
    // Answered apart because the remainder below would divide by zero.
    if (*step == 0)
        return position == *offset;
    const int64_t distance = position - *offset;
    // For "2n+1" position 5 gives distance 4 and n = 2, which holds. For "-2n+5" position 7 gives
    // distance 2 and n = -1, which is refused.
    return distance % *step == 0 && distance / *step >= 0;
}

} // namespace

bool Selector::matchesNth(int position, const std::string& expression)
{
    const std::string text = compacted(expression);
    if (text == "odd")
        return position % 2 == 1;
    // Must come before the search for "n", which "even" contains.
    if (text == "even")
        return position % 2 == 0;
    const size_t n = text.find('n');
    if (n == std::string::npos) {
        const std::optional<int64_t> value = leadingInteger(text);
        return value && *value == position;
    }
    const std::string_view a = std::string_view(text).substr(0, n);
    const std::string_view b = std::string_view(text).substr(n + 1);
    // leadingInteger cannot read a missing number or a bare sign, so a step of 1 or -1 is tested
    // as a bound: "n+3" holds from 3 up, "-n+3" up to 3.
    if (a.empty() || a == "+" || a == "-") {
        if (b.empty())
            return a == "-" ? position <= 0 : position >= 0;
        const std::optional<int64_t> bound = leadingInteger(b);
        return bound && (a == "-" ? position <= *bound : position >= *bound);
    }
    return matchesStep(position, a, b);
}
