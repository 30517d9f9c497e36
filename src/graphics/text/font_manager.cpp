/*
 * Imports fonts and finds them by name in a plain list of shared pointers. An import first chooses
 * its path by file name: a TrueType file goes to TTFLoader, any other is parsed as a font
 * description. Both paths build the font completely, then hand it to registerFont, and only then
 * update the default pointers. A stdext::exception thrown on the way is logged and becomes an
 * empty or false result, while other exception types pass through to the caller.
 */
#include "graphics/text/font_manager.h"

#include <algorithm>

#include "core/app/logger.h"
#include "core/cvml/cvml_document.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "graphics/freetype/ttf_loader.h"
#include "graphics/text/bitmap_font.h"

namespace {

bool isTrueTypeName(const std::string& file)
{
    // The extensions are searched for anywhere in the name, not just at its end, so "a.ttf.cvfont"
    // passes this test and needs the ".cvfont" check below to count as a description.
    const bool trueType = file.find(".ttf") != std::string::npos || file.find(".otf") != std::string::npos;
    return trueType && file.find(".cvfont") == std::string::npos;
}

} // namespace

void FontManager::init()
{
    TTFLoader::init();
}

void FontManager::terminate()
{
    // The manager lets go of its fonts while the renderer is still running; a font that someone
    // else holds outlives this call.
    clearFonts();
    TTFLoader::terminate();
}

void FontManager::clearFonts()
{
    m_fonts.clear();
    m_defaultFont = nullptr;
    m_defaultWidgetFont = nullptr;
}

bool FontManager::importFont(const std::string& file, int fontSize)
{
    // Plain imports get no outline (width 0), so the black passed here is only a filler. A
    // description file ignores fontSize.
    if (isTrueTypeName(file))
        return !importTTF(file, fontSize, 0, Color::black).empty();
    return importDescription(ResourceManager::guessFilePath(file, "cvfont"));
}

bool FontManager::importDescription(const std::string& path)
{
    try {
        const CVMLDocumentPtr document = CVMLDocument::parse(path);
        const CVMLNodePtr fontNode = document->at("Font");
        const auto name = fontNode->at("name")->value<std::string>();
        // The new font is built whole, its flags read, before it takes the
        // place of a font of the same name: a bad file changes nothing.
        auto font = std::make_shared<BitmapFont>(name);
        font->load(fontNode);
        const bool makeDefault = fontNode->valueAt<bool>("default", false);
        const bool makeWidgetDefault = fontNode->valueAt<bool>("widget-default", false);
        registerFont(font);
        // Starting with no defaults, two descriptions with neither flag set fill both: the first
        // becomes the default, the second the widget default. A font that takes the first branch
        // is not considered for the second.
        if (!m_defaultFont || makeDefault)
            m_defaultFont = font;
        else if (!m_defaultWidgetFont || makeWidgetDefault)
            m_defaultWidgetFont = font;
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to load font from file '{}': {}", path, e.what());
        return false;
    }
}

std::string FontManager::trueTypeFontName(const std::string& file, int fontSize, int strokeWidth,
                                          const Color& strokeColor)
{
    return TTFLoader::fontName(file, fontSize, strokeWidth, strokeColor);
}

std::string FontManager::importTTF(const std::string& file, int fontSize, int strokeWidth, const Color& strokeColor)
{
    try {
        const BitmapFontPtr font = TTFLoader::load(file, fontSize, strokeWidth, strokeColor);
        if (!font) {
            g_logger.error("Failed to load TTF font: {}", file);
            return {};
        }
        registerFont(font);
        // A TrueType import can fill an empty default but leaves the widget default alone.
        if (!m_defaultFont)
            m_defaultFont = font;
        return font->getName();
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to load TTF font from file '{}': {}", file, e.what());
        return {};
    }
}

bool FontManager::fontExists(std::string_view name) const
{
    return findFont(name) != nullptr;
}

BitmapFontPtr FontManager::getFont(std::string_view name) const
{
    if (BitmapFontPtr font = findFont(name))
        return font;
    g_logger.error("Font '{}' not found", name);
    return m_defaultFont;
}

BitmapFontPtr FontManager::findFont(std::string_view name) const
{
    // Linear search; registerFont keeps names unique, so the first match is the only one.
    const auto it = std::find_if(m_fonts.begin(), m_fonts.end(),
                                 [name](const BitmapFontPtr& font) { return font->getName() == name; });
    return it == m_fonts.end() ? nullptr : *it;
}

void FontManager::registerFont(const BitmapFontPtr& font)
{
    // Erasing before appending moves a replaced font to the end: importing A, B and A again leaves
    // B, A.
    std::erase_if(m_fonts,
                  [&font](const BitmapFontPtr& registered) { return registered->getName() == font->getName(); });
    m_fonts.push_back(font);
}
