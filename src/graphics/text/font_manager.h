#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/color.h"

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// The registry of fonts: imports font description files ("cvfont") and
// TrueType or OpenType files, keeps every font under its unique name in
// import order, answers lookups by name with a fallback to the default font,
// and keeps the default font and the default font of widgets. The defaults
// are pointers of their own: replacing a font in the list leaves a default
// that pointed to it alone.
//
// Threads: imports, lookups and clearFonts run on the thread that runs
// scripts and widgets; init and terminate on the main thread at start-up and
// shut-down, while nothing else uses fonts.
class FontManager
{
public:
    static constexpr int kDefaultFontSize = 12;

    // Starts and stops the TrueType renderer; terminate drops every font.
    void init();
    void terminate();
    void clearFonts();

    // A name holding ".ttf" or ".otf" (and not ".cvfont") is a TrueType file
    // rendered at fontSize; any other is a font description file, ".cvfont"
    // added when missing. A failure is logged and keeps the fonts registered
    // before, the font of the same name too.
    bool importFont(const std::string& file, int fontSize);
    bool importFont(const std::string& file) { return importFont(file, kDefaultFontSize); }
    // The registered font's name ("DejaVuSans_12"), or empty on failure.
    std::string importTTF(const std::string& file, int fontSize, int strokeWidth, const Color& strokeColor);
    // The name importTTF registers that face, size and outline under.
    static std::string trueTypeFontName(const std::string& file, int fontSize, int strokeWidth,
                                        const Color& strokeColor);

    bool fontExists(std::string_view name) const;
    // The font of the name; the default font (maybe null) when there is none,
    // with an error logged.
    BitmapFontPtr getFont(std::string_view name) const;
    // The same, where an empty name asks for the default font quietly.
    BitmapFontPtr getFontOrDefault(std::string_view name) const { return name.empty() ? m_defaultFont : getFont(name); }

    const std::vector<BitmapFontPtr>& getFonts() const { return m_fonts; }
    const BitmapFontPtr& getDefaultFont() const { return m_defaultFont; }
    const BitmapFontPtr& getDefaultWidgetFont() const { return m_defaultWidgetFont; }
    void setDefaultWidgetFont(const BitmapFontPtr& font) { m_defaultWidgetFont = font; }

private:
    BitmapFontPtr findFont(std::string_view name) const;
    // Puts the font at the end of the list in place of the one of its name.
    void registerFont(const BitmapFontPtr& font);
    bool importDescription(const std::string& path);

    std::vector<BitmapFontPtr> m_fonts;
    BitmapFontPtr m_defaultFont;
    BitmapFontPtr m_defaultWidgetFont;
};

extern FontManager g_fonts;
