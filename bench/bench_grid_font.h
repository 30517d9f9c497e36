#pragma once

// The glyph-grid font of the text tests, for the text benchmarks: written to
// a temporary folder, loaded once per program (its texture does no GL work
// until it is drawn) and the folder removed again.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/resources/resource_manager.h"
#include "graphics/graphics.h"
#include "graphics/text/glyph_grid_font.h"

inline const BitmapFontPtr& benchGridFont()
{
    static const BitmapFontPtr s_font = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("corvanth-bench-font-" + std::to_string(getpid()));
        fonttest::writeGlyphGrid(dir);
        g_resources.init(nullptr);
        if (!g_resources.addSearchPath(dir.string()))
            std::abort();
        g_graphics.setMaxTextureSize(4096);
        BitmapFontPtr loaded = fonttest::loadFont(fonttest::spacedKeys(1, 1));
        g_resources.terminate();
        std::filesystem::remove_all(dir);
        if (!loaded->getTexture())
            std::abort();
        return loaded;
    }();
    return s_font;
}
