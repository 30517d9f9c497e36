/*
 * Encodes a text as a QR code once, in the constructor, and keeps its modules as a flat grid for
 * isDark.
 */
#include "graphics/qrcodegen/qr_modules.h"

#include <cstdint>

#include <qrcodegen.hpp>

namespace {

// qrcodegen reads text up to its first NUL; a text holding one goes in
// whole, as bytes.
qrcodegen::QrCode encode(const std::string& text)
{
    constexpr auto kLevel = qrcodegen::QrCode::Ecc::MEDIUM;
    if (text.find('\0') == std::string::npos)
        return qrcodegen::QrCode::encodeText(text.c_str(), kLevel);
    return qrcodegen::QrCode::encodeBinary(std::vector<uint8_t>(text.begin(), text.end()), kLevel);
}

} // namespace

QrModules::QrModules(const std::string& text)
{
    const qrcodegen::QrCode code = encode(text);
    m_side = code.getSize();
    m_dark.reserve(size_t(m_side) * size_t(m_side));
    // Row by row, as isDark indexes it: with a side of 21, x 2 and y 1 is entry 23.
    for (int y = 0; y < m_side; ++y) {
        for (int x = 0; x < m_side; ++x)
            m_dark.push_back(code.getModule(x, y));
    }
}

bool QrModules::isDark(int x, int y) const
{
    // Positions outside the grid count as light.
    if (x < 0 || y < 0 || x >= m_side || y >= m_side)
        return false;
    return m_dark[size_t(y) * size_t(m_side) + size_t(x)];
}
