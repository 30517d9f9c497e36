// TEMPORARY: stands in for the font's wrapping until it lands; removed then.
#include "graphics/text/bitmap_font.h"

std::string BitmapFont::wrapText(std::string_view text, int, const WrapOptions&, TextColors*) const
{
    return std::string(text);
}
