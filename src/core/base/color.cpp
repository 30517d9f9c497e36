/*
 * Reads colours from text and writes them as "#rrggbbaa". The extraction operator does the
 * parsing, also for the text constructor: after a '#' it reads hex digits, otherwise it tries a
 * word as a framework name, then as an rgb or hsl form, then as a CSS name. The helpers return
 * nothing for text they can't read, so the target colour is assigned only after a complete parse.
 * When no form fits, the stream goes back to where the colour began.
 */
#include "core/base/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/stdext/string.h"

namespace {

// Red sits in the lowest byte and alpha, fixed at opaque, in the highest: packRgb(255, 165, 0)
// gives 0xFF00A5FF.
constexpr uint32_t packRgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// Names must be lower case and in ascending order, because readCssName lowers the word and then
// searches by halves. A new entry also needs the array size raised.
constexpr std::array<CssColorName, 148> kCss = {{
    {"aliceblue", packRgb(240, 248, 255)},
    {"antiquewhite", packRgb(250, 235, 215)},
    {"aqua", packRgb(0, 255, 255)},
    {"aquamarine", packRgb(127, 255, 212)},
    {"azure", packRgb(240, 255, 255)},
    {"beige", packRgb(245, 245, 220)},
    {"bisque", packRgb(255, 228, 196)},
    {"black", packRgb(0, 0, 0)},
    {"blanchedalmond", packRgb(255, 235, 205)},
    {"blue", packRgb(0, 0, 255)},
    {"blueviolet", packRgb(138, 43, 226)},
    {"brown", packRgb(165, 42, 42)},
    {"burlywood", packRgb(222, 184, 135)},
    {"cadetblue", packRgb(95, 158, 160)},
    {"chartreuse", packRgb(127, 255, 0)},
    {"chocolate", packRgb(210, 105, 30)},
    {"coral", packRgb(255, 127, 80)},
    {"cornflowerblue", packRgb(100, 149, 237)},
    {"cornsilk", packRgb(255, 248, 220)},
    {"crimson", packRgb(220, 20, 60)},
    {"cyan", packRgb(0, 255, 255)},
    {"darkblue", packRgb(0, 0, 139)},
    {"darkcyan", packRgb(0, 139, 139)},
    {"darkgoldenrod", packRgb(184, 134, 11)},
    {"darkgray", packRgb(169, 169, 169)},
    {"darkgreen", packRgb(0, 100, 0)},
    {"darkgrey", packRgb(169, 169, 169)},
    {"darkkhaki", packRgb(189, 183, 107)},
    {"darkmagenta", packRgb(139, 0, 139)},
    {"darkolivegreen", packRgb(85, 107, 47)},
    {"darkorange", packRgb(255, 140, 0)},
    {"darkorchid", packRgb(153, 50, 204)},
    {"darkred", packRgb(139, 0, 0)},
    {"darksalmon", packRgb(233, 150, 122)},
    {"darkseagreen", packRgb(143, 188, 143)},
    {"darkslateblue", packRgb(72, 61, 139)},
    {"darkslategray", packRgb(47, 79, 79)},
    {"darkslategrey", packRgb(47, 79, 79)},
    {"darkturquoise", packRgb(0, 206, 209)},
    {"darkviolet", packRgb(148, 0, 211)},
    {"deeppink", packRgb(255, 20, 147)},
    {"deepskyblue", packRgb(0, 191, 255)},
    {"dimgray", packRgb(105, 105, 105)},
    {"dimgrey", packRgb(105, 105, 105)},
    {"dodgerblue", packRgb(30, 144, 255)},
    {"firebrick", packRgb(178, 34, 34)},
    {"floralwhite", packRgb(255, 250, 240)},
    {"forestgreen", packRgb(34, 139, 34)},
    {"fuchsia", packRgb(255, 0, 255)},
    {"gainsboro", packRgb(220, 220, 220)},
    {"ghostwhite", packRgb(248, 248, 255)},
    {"gold", packRgb(255, 215, 0)},
    {"goldenrod", packRgb(218, 165, 32)},
    {"gray", packRgb(128, 128, 128)},
    {"green", packRgb(0, 128, 0)},
    {"greenyellow", packRgb(173, 255, 47)},
    {"grey", packRgb(128, 128, 128)},
    {"honeydew", packRgb(240, 255, 240)},
    {"hotpink", packRgb(255, 105, 180)},
    {"indianred", packRgb(205, 92, 92)},
    {"indigo", packRgb(75, 0, 130)},
    {"ivory", packRgb(255, 255, 240)},
    {"khaki", packRgb(240, 230, 140)},
    {"lavender", packRgb(230, 230, 250)},
    {"lavenderblush", packRgb(255, 240, 245)},
    {"lawngreen", packRgb(124, 252, 0)},
    {"lemonchiffon", packRgb(255, 250, 205)},
    {"lightblue", packRgb(173, 216, 230)},
    {"lightcoral", packRgb(240, 128, 128)},
    {"lightcyan", packRgb(224, 255, 255)},
    {"lightgoldenrodyellow", packRgb(250, 250, 210)},
    {"lightgray", packRgb(211, 211, 211)},
    {"lightgreen", packRgb(144, 238, 144)},
    {"lightgrey", packRgb(211, 211, 211)},
    {"lightpink", packRgb(255, 182, 193)},
    {"lightsalmon", packRgb(255, 160, 122)},
    {"lightseagreen", packRgb(32, 178, 170)},
    {"lightskyblue", packRgb(135, 206, 250)},
    {"lightslategray", packRgb(119, 136, 153)},
    {"lightslategrey", packRgb(119, 136, 153)},
    {"lightsteelblue", packRgb(176, 196, 222)},
    {"lightyellow", packRgb(255, 255, 224)},
    {"lime", packRgb(0, 255, 0)},
    {"limegreen", packRgb(50, 205, 50)},
    {"linen", packRgb(250, 240, 230)},
    {"magenta", packRgb(255, 0, 255)},
    {"maroon", packRgb(128, 0, 0)},
    {"mediumaquamarine", packRgb(102, 205, 170)},
    {"mediumblue", packRgb(0, 0, 205)},
    {"mediumorchid", packRgb(186, 85, 211)},
    {"mediumpurple", packRgb(147, 112, 219)},
    {"mediumseagreen", packRgb(60, 179, 113)},
    {"mediumslateblue", packRgb(123, 104, 238)},
    {"mediumspringgreen", packRgb(0, 250, 154)},
    {"mediumturquoise", packRgb(72, 209, 204)},
    {"mediumvioletred", packRgb(199, 21, 133)},
    {"midnightblue", packRgb(25, 25, 112)},
    {"mintcream", packRgb(245, 255, 250)},
    {"mistyrose", packRgb(255, 228, 225)},
    {"moccasin", packRgb(255, 228, 181)},
    {"navajowhite", packRgb(255, 222, 173)},
    {"navy", packRgb(0, 0, 128)},
    {"oldlace", packRgb(253, 245, 230)},
    {"olive", packRgb(128, 128, 0)},
    {"olivedrab", packRgb(107, 142, 35)},
    {"orange", packRgb(255, 165, 0)},
    {"orangered", packRgb(255, 69, 0)},
    {"orchid", packRgb(218, 112, 214)},
    {"palegoldenrod", packRgb(238, 232, 170)},
    {"palegreen", packRgb(152, 251, 152)},
    {"paleturquoise", packRgb(175, 238, 238)},
    {"palevioletred", packRgb(219, 112, 147)},
    {"papayawhip", packRgb(255, 239, 213)},
    {"peachpuff", packRgb(255, 218, 185)},
    {"peru", packRgb(205, 133, 63)},
    {"pink", packRgb(255, 192, 203)},
    {"plum", packRgb(221, 160, 221)},
    {"powderblue", packRgb(176, 224, 230)},
    {"purple", packRgb(128, 0, 128)},
    {"rebeccapurple", packRgb(102, 51, 153)},
    {"red", packRgb(255, 0, 0)},
    {"rosybrown", packRgb(188, 143, 143)},
    {"royalblue", packRgb(65, 105, 225)},
    {"saddlebrown", packRgb(139, 69, 19)},
    {"salmon", packRgb(250, 128, 114)},
    {"sandybrown", packRgb(244, 164, 96)},
    {"seagreen", packRgb(46, 139, 87)},
    {"seashell", packRgb(255, 245, 238)},
    {"sienna", packRgb(160, 82, 45)},
    {"silver", packRgb(192, 192, 192)},
    {"skyblue", packRgb(135, 206, 235)},
    {"slateblue", packRgb(106, 90, 205)},
    {"slategray", packRgb(112, 128, 144)},
    {"slategrey", packRgb(112, 128, 144)},
    {"snow", packRgb(255, 250, 250)},
    {"springgreen", packRgb(0, 255, 127)},
    {"steelblue", packRgb(70, 130, 180)},
    {"tan", packRgb(210, 180, 140)},
    {"teal", packRgb(0, 128, 128)},
    {"thistle", packRgb(216, 191, 216)},
    {"tomato", packRgb(255, 99, 71)},
    {"turquoise", packRgb(64, 224, 208)},
    {"violet", packRgb(238, 130, 238)},
    {"wheat", packRgb(245, 222, 179)},
    {"white", packRgb(255, 255, 255)},
    {"whitesmoke", packRgb(245, 245, 245)},
    {"yellow", packRgb(255, 255, 0)},
    {"yellowgreen", packRgb(154, 205, 50)},
}};

static_assert(std::ranges::is_sorted(kCss, {}, &CssColorName::name), "the CSS colour table must stay sorted");

struct FrameworkName
{
    std::string_view name;
    // A reference, so the constant is read at lookup and not copied when the table is built; the
    // table then doesn't depend on which of the two is initialised first.
    const Color& color;
};

// These names match in exact case and before the CSS ones, so they win where both tables have a
// word: "green" gives Color::green, while "Green" misses here and becomes the CSS (0, 128, 0).
const FrameworkName kFrameworkNames[] = {
    {"alpha", Color::alpha},           {"black", Color::black},
    {"white", Color::white},           {"red", Color::red},
    {"darkRed", Color::darkRed},       {"green", Color::green},
    {"darkGreen", Color::darkGreen},   {"blue", Color::blue},
    {"darkBlue", Color::darkBlue},     {"pink", Color::pink},
    {"darkPink", Color::darkPink},     {"yellow", Color::yellow},
    {"darkYellow", Color::darkYellow}, {"teal", Color::teal},
    {"darkTeal", Color::darkTeal},     {"gray", Color::gray},
    {"darkGray", Color::darkGray},     {"lightGray", Color::lightGray},
    {"orange", Color::orange},
};

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of being read past its end.
    return text.substr(0, prefix.size()) == prefix;
}

bool isHexDigit(char c)
{
    return stdext::is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool endsWithPercent(std::string_view piece)
{
    return !piece.empty() && piece.back() == '%';
}

// The leading decimal floating-point number of the text, 0 when there is none.
double leadingDouble(std::string_view piece)
{
    // strtod needs a terminating zero, which a view into a longer text doesn't have; hence the
    // copy. It stops at the first character that can't belong to the number, so "50%" gives 50.
    const std::string text(piece);
    const double value = std::strtod(text.c_str(), nullptr);
    // strtod also accepts the word "nan", which would slip through the range clamps of the
    // callers.
    return std::isnan(value) ? 0.0 : value;
}

// A leading base-10 integer (optional sign); nothing when the piece does not
// begin with one or it does not fit 32 bits.
std::optional<int> leadingInt(std::string_view piece)
{
    size_t i = 0;
    while (i < piece.size() && stdext::is_space(piece[i]))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        negative = piece[i++] == '-';
    if (i == piece.size() || !stdext::is_digit(piece[i]))
        return std::nullopt;
    int64_t value = 0;
    for (; i < piece.size() && stdext::is_digit(piece[i]); ++i) {
        value = value * 10 + (piece[i] - '0');
        // Checked after each digit, so the 64-bit value can't overflow however long the piece is.
        // The bound is one above INT32_MAX because -2147483648 still fits; the positive 2147483648
        // is turned away below, once the sign is applied. Text after the digits is ignored: "12px"
        // gives 12.
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return std::nullopt;
    return int(value);
}

int clampByte(double value)
{
    // clamp passes a NaN through, and converting one to int is undefined.
    if (std::isnan(value))
        return 0;
    return int(std::clamp(std::round(value), 0.0, 255.0));
}

// A percentage scales to the byte range and a plain number is clamped to it: "50%" is 127.5,
// rounded to 128, "300" becomes 255 and "-5" becomes 0. A plain piece that doesn't start with an
// integer gives nothing, which makes the whole colour fail.
std::optional<int> channelValue(std::string_view piece)
{
    if (endsWithPercent(piece))
        return clampByte(leadingDouble(piece) * 255.0 / 100.0);
    const auto value = leadingInt(piece);
    if (!value)
        return std::nullopt;
    return std::clamp(*value, 0, 255);
}

std::optional<int> alphaValue(std::string_view piece)
{
    if (endsWithPercent(piece))
        return channelValue(piece);
    // A decimal point or exponent marks a fraction of full opacity; without one the number is a
    // byte. So "0.5" gives 128 and "1.0" gives 255, but "1" gives an alpha of 1 out of 255.
    if (piece.find_first_of(".eE") != std::string_view::npos)
        return clampByte(std::clamp(leadingDouble(piece), 0.0, 1.0) * 255.0);
    return channelValue(piece);
}

// Gives 0 to 1 from either notation: "50%" and "0.5" are both 0.5. A bare "50" is clamped to 1.
double fractionValue(std::string_view piece)
{
    double value = leadingDouble(piece);
    if (endsWithPercent(piece))
        value /= 100.0;
    return std::clamp(value, 0.0, 1.0);
}

// The comma-separated arguments of a functional form, empty pieces included;
// nothing when the brackets are missing or hold nothing.
std::optional<std::vector<std::string_view>> functionArguments(std::string_view text)
{
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    // The last condition covers both "()" and a closing bracket that stands before the opening
    // one, and keeps the length computed below from wrapping around.
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1)
        return std::nullopt;
    std::vector<std::string_view> pieces;
    std::string_view inner = text.substr(open + 1, close - open - 1);
    while (true) {
        const size_t comma = inner.find(',');
        // Without another comma the count is npos, which takes all that remains as the last piece.
        // "1,,2" thus gives three pieces with an empty one in the middle, so the callers' count
        // check still sees three.
        pieces.push_back(inner.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        inner.remove_prefix(comma + 1);
    }
    return pieces;
}

std::optional<Color> readRgb(std::string_view text)
{
    const bool withAlpha = startsWith(text, "rgba(");
    const auto pieces = functionArguments(text);
    // The count must fit the name exactly: "rgb(" with four arguments is refused, as is "rgba("
    // with three.
    if (!pieces || pieces->size() != (withAlpha ? 4u : 3u))
        return std::nullopt;
    const auto r = channelValue((*pieces)[0]);
    const auto g = channelValue((*pieces)[1]);
    const auto b = channelValue((*pieces)[2]);
    const auto a = withAlpha ? alphaValue((*pieces)[3]) : std::optional<int>(255);
    if (!r || !g || !b || !a)
        return std::nullopt;
    return Color(*r, *g, *b, *a);
}

// Gives one channel for a position t on the colour circle, measured in turns. The channel climbs
// from p to q over the first sixth, stays at q until one half, falls back to p by two thirds and
// stays there. The caller's shifts by a third can leave the range 0 to 1 by less than one turn, so
// a single correction each way is enough.
double hueToChannel(double p, double q, double t)
{
    if (t < 0.0)
        t += 1.0;
    if (t > 1.0)
        t -= 1.0;
    if (t < 1.0 / 6.0)
        return p + (q - p) * 6.0 * t;
    if (t < 1.0 / 2.0)
        return q;
    if (t < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

// Converts hue in degrees, saturation and lightness to bytes. For "hsl(120,100%,50%)" the hue
// becomes 1/3, q is 1 and p is 0; red is taken at 2/3 and gives 0, green at 1/3 gives 1 and blue
// at 0 gives 0, so the result is (0, 255, 0).
std::optional<Color> readHsl(std::string_view text)
{
    const bool withAlpha = startsWith(text, "hsla(");
    const auto pieces = functionArguments(text);
    if (!pieces || pieces->size() != (withAlpha ? 4u : 3u))
        return std::nullopt;

    // fmod keeps the sign of its first argument, so -30 stays -30 and needs a full turn added to
    // become 330.
    double hue = std::fmod(leadingDouble((*pieces)[0]), 360.0);
    if (hue < 0.0)
        hue += 360.0;
    hue /= 360.0;
    const double saturation = fractionValue((*pieces)[1]);
    const double lightness = fractionValue((*pieces)[2]);

    // With no saturation the colour is a grey: each channel equals the lightness and the hue has
    // no effect.
    double r = lightness, g = lightness, b = lightness;
    if (saturation != 0.0) {
        // q is the strongest channel level and p the weakest; they lie equally far from the
        // lightness, so p follows from q.
        const double q =
            lightness < 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
        const double p = 2.0 * lightness - q;
        r = hueToChannel(p, q, hue + 1.0 / 3.0);
        g = hueToChannel(p, q, hue);
        b = hueToChannel(p, q, hue - 1.0 / 3.0);
    }
    const auto a = withAlpha ? alphaValue((*pieces)[3]) : std::optional<int>(255);
    if (!a)
        return std::nullopt;
    return Color(clampByte(r * 255.0), clampByte(g * 255.0), clampByte(b * 255.0), *a);
}

std::optional<Color> readHex(std::string digits)
{
    // The short forms double each digit: "f80" becomes "ff8800", and a fourth digit becomes the
    // alpha pair.
    if (digits.size() == 3 || digits.size() == 4) {
        std::string expanded;
        for (const char c : digits)
            expanded.append(2, c);
        digits = std::move(expanded);
    }
    // The digits are checked before conversion, so pair() below meets nothing but hex digits at
    // indexes inside the string.
    if ((digits.size() != 6 && digits.size() != 8) || !std::ranges::all_of(digits, isHexDigit))
        return std::nullopt;
    const auto pair = [&](size_t index) {
        return int(stdext::hex_to_dec(std::string_view(digits).substr(index, 2)) & 0xFF);
    };
    return Color(pair(0), pair(2), pair(4), digits.size() == 8 ? pair(6) : 255);
}

std::optional<Color> readNamed(std::string_view word)
{
    for (const auto& entry : kFrameworkNames) {
        if (entry.name == word)
            return entry.color;
    }
    return std::nullopt;
}

// Takes its own copy of the word because it lowers it in place; the caller's word keeps its case.
std::optional<Color> readCssName(std::string word)
{
    stdext::tolower(word);
    // Handled apart because packRgb can only make opaque table entries.
    if (word == "transparent")
        return Color(0, 0, 0, 0);
    const auto it = std::ranges::lower_bound(kCss, word, {}, &CssColorName::name);
    // lower_bound gives the first name not less than the word, which may be a different name, so
    // equality must be tested too.
    if (it == kCss.end() || it->name != word)
        return std::nullopt;
    return Color(it->rgba);
}

// The stream was good when the colour began, so every flag the attempt set goes.
void rewind(std::istream& in, std::streampos position)
{
    // The flags must go first: seekg does nothing on a stream marked failed. The stream ends up
    // good, so text that is no colour shows as an unchanged colour, not as a failed stream.
    in.clear();
    in.seekg(position);
}

} // namespace

std::span<const CssColorName> cssColorNames()
{
    return kCss;
}

Color::Color(std::string_view text)
{
    // Only the first colour in the text counts; what follows it is ignored. Unreadable text leaves
    // the members as they were before the read, and update() runs in either case.
    std::istringstream in{std::string(text)};
    in >> *this;
    update();
}

std::istream& operator>>(std::istream& in, Color& color)
{
    if (in.peek() == '#') {
        // Taken before the '#' is consumed, so that a failed read gives that character back as
        // well.
        const std::streampos hashPosition = in.tellg();
        in.get();
        std::string digits;
        in >> digits;
        if (const auto parsed = readHex(digits)) {
            color = *parsed;
        } else {
            rewind(in, hashPosition);
        }
        return in;
    }

    // Find where the word starts so that a failed read can go back to it.
    while (stdext::is_space(char(in.peek())) && in.peek() != std::char_traits<char>::eof())
        in.get();
    if (in.peek() == std::char_traits<char>::eof()) {
        // Nothing but whitespace, or a stream already at its end: this is reported through the
        // fail flag, unlike a word that is no colour.
        in.setstate(std::ios::failbit);
        return in;
    }
    const std::streampos wordPosition = in.tellg();
    std::string word;
    in >> word;

    // Functional forms may spread over several words: read on to the ")".
    const bool functional =
        startsWith(word, "rgb(") || startsWith(word, "rgba(") || startsWith(word, "hsl(") || startsWith(word, "hsla(");
    // Extraction stops at whitespace, so "rgb(255, 0, 0)" arrives here as "rgb(255,". getline then
    // reads " 0, 0" and drops the bracket it stopped at, which is why one is appended below.
    // Reaching the end of the stream means that no bracket was found.
    if (word.size() > 3 && functional && word.find(')') == std::string::npos) {
        std::string rest;
        std::getline(in, rest, ')');
        if (!in || in.eof()) {
            // No closing bracket anywhere: not a colour.
            rewind(in, wordPosition);
            return in;
        }
        word += rest;
        word += ')';
    }

    if (const auto named = readNamed(word)) {
        color = *named;
        return in;
    }

    // The readers get "rgb(255,0,0)" without the spaces, while word stays as read for the CSS
    // lookup further down.
    std::string compact = word;
    stdext::eraseWhiteSpace(compact);
    std::optional<Color> parsed;
    if (startsWith(compact, "rgb(") || startsWith(compact, "rgba("))
        parsed = readRgb(compact);
    else if (startsWith(compact, "hsl(") || startsWith(compact, "hsla("))
        parsed = readHsl(compact);
    if (parsed) {
        color = *parsed;
        // A stream already at its end has nothing to skip, and std::ws would
        // mark it failed there (its sentry sets the fail flag on a stream that
        // is not good), turning a whole-text read into a failure.
        if (in.good())
            in >> std::ws;
        return in;
    }

    if (const auto css = readCssName(word)) {
        color = *css;
        return in;
    }

    rewind(in, wordPosition);
    return in;
}

std::ostream& operator<<(std::ostream& out, const Color& color)
{
    // Writes nine characters, alpha included even when opaque: (255, 165, 0, 255) gives
    // "#ffa500ff", which readHex accepts again. The high half of each byte comes first, so 165, or
    // 0xA5, becomes "a5".
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[10] = {'#'};
    const uint8_t bytes[4] = {color.r(), color.g(), color.b(), color.a()};
    for (int i = 0; i < 4; ++i) {
        text[1 + i * 2] = kDigits[bytes[i] >> 4];
        text[2 + i * 2] = kDigits[bytes[i] & 0xF];
    }
    out.write(text, 9);
    // The stream leaves with a space as fill and decimal numbers, whatever it was set to before.
    out.fill(' ');
    out << std::dec;
    return out;
}
