#pragma once

// The modules of a QR code, made by qrcodegen. Nothing outside this folder
// includes qrcodegen's header.

#include <string>
#include <vector>

class QrModules
{
public:
    // The QR code of the text at error-correction level medium, in the
    // smallest version that holds it. Throws std::exception when no version
    // holds it.
    explicit QrModules(const std::string& text);

    // Modules on each side of the symbol.
    int side() const { return m_side; }
    // Whether module (x, y) is dark; the quiet zone around the symbol is light.
    bool isDark(int x, int y) const;

private:
    int m_side = 0;
    std::vector<bool> m_dark; // row by row
};
