#include "game/world/outfit.h"

#include <array>

namespace {

constexpr int kPaletteColumns = 19;
constexpr int kPaletteRows = 7;
constexpr int kHueSteps = 18;

// The strongest channel, the weakest one and six times the move of one
// sixth of the hue circle, per palette row.
struct PaletteRow
{
    float value;
    float weakest;
    float move;
    float sixMoves;
};

constexpr std::array<PaletteRow, kPaletteRows> kRows{{
    {1.0f, 0.75f, 0.25f, 1.5f},
    {0.75f, 0.5625f, 0.1875f, 1.125f},
    {0.75f, 0.375f, 0.375f, 2.25f},
    {0.75f, 0.24975f, 0.50025f, 3.0015f},
    {1.0f, 0.0f, 1.0f, 6.0f},
    {0.75f, 0.0f, 0.75f, 4.5f},
    {0.5f, 0.0f, 0.5f, 3.0f},
}};

// A channel in 0..1 as the byte a colour is built from.
int channelByte(float channel)
{
    return int(channel * 255.0f);
}

Color grey(int index)
{
    const int level = channelByte(1.0f - float(index) / float(kPaletteColumns) / float(kPaletteRows));
    return Color(level, level, level);
}

// The channel the hue moves, and which channels are at the row's value (the
// rest are at its weakest).
struct HueSector
{
    float moving;
    int movingChannel;
    bool redHigh;
    bool greenHigh;
    bool blueHigh;
};

HueSector hueSector(float hue, const PaletteRow& row)
{
    const double wide = hue;
    const float sixHue = 6.0f * hue;
    if (wide < 1.0 / 6.0)
        return {row.weakest + hue * row.sixMoves, 1, true, false, false};
    if (wide < 1.0 / 3.0)
        return {row.value - (sixHue - 1.0f) * row.move, 0, false, true, false};
    if (hue < 0.5f)
        return {row.weakest + (sixHue - 2.0f) * row.move, 2, false, true, false};
    if (wide < 2.0 / 3.0)
        return {row.value - (sixHue - 3.0f) * row.move, 1, false, false, true};
    if (wide < 5.0 / 6.0)
        return {row.weakest + (sixHue - 4.0f) * row.move, 0, false, false, true};
    return {row.value - (sixHue - 5.0f) * row.move, 2, true, false, false};
}

Color hue(int row, int column)
{
    const PaletteRow& shades = kRows[size_t(row)];
    const float hueAngle = float(double(column) / double(kHueSteps));
    const HueSector sector = hueSector(hueAngle, shades);
    const int high = channelByte(shades.value);
    const int low = channelByte(shades.weakest);
    std::array<int, 3> channels{sector.redHigh ? high : low, sector.greenHigh ? high : low,
                                sector.blueHigh ? high : low};
    channels[size_t(sector.movingChannel)] = channelByte(sector.moving);
    return Color(channels[0], channels[1], channels[2]);
}

} // namespace

Color Outfit::getColor(int index)
{
    // Negative indexes, which only scripts can ask for, are white as well.
    if (index < 0 || index >= kPaletteSize)
        return Color::white;
    const int row = index / kPaletteColumns;
    const int column = index % kPaletteColumns;
    return column == 0 ? grey(index) : hue(row, column);
}

void Outfit::setClothColor(uint8_t& index, Color& color, uint8_t newIndex)
{
    if (index == newIndex)
        return;
    index = newIndex;
    color = getColor(newIndex);
}

void Outfit::resetClothes()
{
    setHead(0);
    setBody(0);
    setLegs(0);
    setFeet(0);
    m_mount = 0;
    m_familiar = 0;
    m_wings = 0;
    m_auras = 0;
    m_effects = 0;
    m_shader = kDefaultShader;
}
