#pragma once

#include <memory>
#include <string>

#include "core/base/color.h"

class BitmapFont;
class Image;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;
using ImagePtr = std::shared_ptr<Image>;

// FreeType's library handle, named without its headers.
struct FT_LibraryRec_;

// Renders a TrueType or OpenType face at one pixel size into a glyph atlas
// of 16 x 16 cells and returns it as a bitmap font: slots 32..255 come from
// the face's character map with the byte value as character code. An
// outlined font draws each glyph as a stroked border in the stroke colour
// with the plain glyph in white on top.
//
// Threads: the library handle is shared by every load and not locked; init,
// terminate and the loads never overlap (the font manager runs them on one
// thread at a time).
class TTFLoader
{
public:
    // The font without its texture, and the glyph atlas picture its texture
    // rectangles point into.
    struct Atlas
    {
        BitmapFontPtr font;
        ImagePtr image;
    };

    static void init();
    static void terminate();
    static bool isInitialized() { return s_initialized; }

    // The font of the file at the pixel size; null on any failure (logged).
    // The texture is made from the atlas picture with smooth filtering; its
    // GL object is created by the first draw on the main thread.
    static BitmapFontPtr load(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);
    // The same rendering without a texture, for tools that save the glyphs
    // as pictures: both members are null on failure (logged as by load).
    static Atlas loadAtlas(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);

    // The name a font of the file gets: the file name without its directory
    // and extension, "_" and the pixel size, and for a positive stroke width
    // "_s", the width, "_" and the stroke colour as eight hexadecimal digits.
    static std::string fontName(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);

private:
    // The metrics and texture rectangles of one rendering.
    struct Rendering;

    static Atlas render(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor);
    static void fillFont(BitmapFont& font, const Rendering& rendering);

    static inline bool s_initialized = false;
    static inline FT_LibraryRec_* s_library = nullptr;
};
