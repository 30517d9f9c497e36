// The five fonts of the game configuration: TrueType descriptors imported,
// names looked up.

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <optional>
#include <string_view>
#include <vector>

#include "core/app/logger.h"
#include "core/base/color.h"
#include "core/stdext/cast.h"
#include "game/session/game_config.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"

namespace {

// Turns the five configured font strings into loaded fonts. loadFonts sends each string through
// resolveFont, which imports it first if it is a TrueType descriptor, overwrites it with the
// imported name and then looks that name up. Parsing is kept apart from the font manager:
// readFontDescriptor only returns the fields and a problem text, and its caller does the logging
// and importing. The getters work at any time, since they cope with fonts that are not loaded.
constexpr char kDescriptorSeparator = '|';

// Empty fields are kept, so positions stay fixed: "a.ttf|12||red" gives four fields with an empty
// third. There is always at least one field, and a trailing separator adds an empty last one.
std::vector<std::string> splitDescriptor(std::string_view value)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = value.find(kDescriptorSeparator, start)) != std::string_view::npos; start = end + 1)
        fields.emplace_back(value.substr(start, end - start));
    fields.emplace_back(value.substr(start));
    return fields;
}

// The whole text must be a number: "12px", " 12", "+12", an empty text and a value too large for
// int all give nothing. "-3" is accepted, so callers check the sign themselves.
std::optional<int> decimal(std::string_view text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

// A TrueType descriptor is imported and replaced by the imported font's name;
// a refused one stays as written (and is then looked up as a name).
void importDescribedFont(std::string& value)
{
    const std::optional<FontDescriptorRead> read = readFontDescriptor(value);
    if (!read)
        return;
    // Logged before the descriptor is tested, because a bad stroke colour reports a problem and
    // still yields a usable descriptor.
    if (!read->problem.empty())
        g_logger.debug("{}", read->problem);
    if (!read->descriptor)
        return;
    const FontDescriptor& font = *read->descriptor;
    if (std::string name = g_fonts.importTTF(font.file, font.size, font.strokeWidth, font.strokeColor); !name.empty())
        value = std::move(name);
}

// Takes the string by reference because the import may rewrite the configuration member itself;
// the lookup must come second to use the new name.
BitmapFontPtr resolveFont(std::string& value)
{
    importDescribedFont(value);
    return g_fonts.getFont(value);
}

BitmapFontPtr orDefault(const BitmapFontPtr& font)
{
    return font ? font : g_fonts.getDefaultFont();
}

// No default font steps in here, so a name getter can return an empty string while the matching
// font getter returns the default font.
std::string nameOf(const BitmapFontPtr& font)
{
    return font ? font->getName() : std::string();
}

} // namespace

std::optional<FontDescriptorRead> readFontDescriptor(std::string_view value)
{
    if (value.find(kDescriptorSeparator) == std::string_view::npos)
        return std::nullopt;
    // A separator was found above, so there are at least two fields and fields[1] exists.
    const std::vector<std::string> fields = splitDescriptor(value);
    FontDescriptorRead read;
    const std::optional<int> size = decimal(fields[1]);
    if (!size) {
        read.problem = fmt::format("Invalid TTF size in font descriptor: {}", value);
        return read;
    }
    if (*size <= 0) {
        read.problem = fmt::format("TTF size must be > 0 in font descriptor: {}", value);
        return read;
    }
    FontDescriptor font{fields[0], *size};
    // A missing, unreadable or negative width becomes 0 without a problem text: both "a.ttf|12|x"
    // and "a.ttf|12|-2" are read with no stroke.
    if (fields.size() > 2)
        font.strokeWidth = std::max(decimal(fields[2]).value_or(0), 0);
    // Black is set again so that the result does not depend on what a failed cast left behind.
    // Fields after the fourth are ignored.
    if (fields.size() > 3 && !stdext::cast(fields[3], font.strokeColor)) {
        font.strokeColor = Color::black;
        read.problem = fmt::format("Invalid stroke color in font descriptor: {}", value);
    }
    read.descriptor = std::move(font);
    return read;
}

void GameConfig::loadFonts()
{
    m_creatureNameFontLoaded = resolveFont(m_creatureNameFont);
    m_animatedTextFontLoaded = resolveFont(m_animatedTextFont);
    m_staticTextFontLoaded = resolveFont(m_staticTextFont);
    m_widgetTextFontLoaded = resolveFont(m_widgetTextFont);
    m_itemCountFontLoaded = resolveFont(m_itemCountFont);
    // When the lookup found nothing, the font manager keeps the default widget font it had.
    if (m_widgetTextFontLoaded)
        g_fonts.setDefaultWidgetFont(m_widgetTextFontLoaded);
}

// Releases only the references held here. The font strings keep any imported names, and the font
// manager's default widget font is not reset.
void GameConfig::terminate()
{
    m_creatureNameFontLoaded.reset();
    m_animatedTextFontLoaded.reset();
    m_staticTextFontLoaded.reset();
    m_widgetTextFontLoaded.reset();
    m_itemCountFontLoaded.reset();
}

BitmapFontPtr GameConfig::getCreatureNameFont() const
{
    return orDefault(m_creatureNameFontLoaded);
}

BitmapFontPtr GameConfig::getAnimatedTextFont() const
{
    return orDefault(m_animatedTextFontLoaded);
}

BitmapFontPtr GameConfig::getStaticTextFont() const
{
    return orDefault(m_staticTextFontLoaded);
}

BitmapFontPtr GameConfig::getWidgetTextFont() const
{
    return orDefault(m_widgetTextFontLoaded);
}

BitmapFontPtr GameConfig::getItemCountFont() const
{
    // Empty until loaded: the item widgets then draw with their own font.
    return m_itemCountFontLoaded;
}

std::string GameConfig::getCreatureNameFontName() const
{
    return nameOf(m_creatureNameFontLoaded);
}

std::string GameConfig::getAnimatedTextFontName() const
{
    return nameOf(m_animatedTextFontLoaded);
}

std::string GameConfig::getStaticTextFontName() const
{
    return nameOf(m_staticTextFontLoaded);
}

std::string GameConfig::getWidgetTextFontName() const
{
    return nameOf(m_widgetTextFontLoaded);
}
