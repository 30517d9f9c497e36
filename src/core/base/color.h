#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string_view>

// An RGBA colour: four floats in 0..1 and their packed 32-bit form (red in the
// lowest byte), kept in step by update().
class Color
{
public:
    constexpr Color() { update(); }
    constexpr explicit Color(uint32_t rgba) :
        m_r(float(rgba & 0xFF) / 255.0f), m_g(float((rgba >> 8) & 0xFF) / 255.0f),
        m_b(float((rgba >> 16) & 0xFF) / 255.0f), m_a(float((rgba >> 24) & 0xFF) / 255.0f)
    {
        update();
    }
    constexpr Color(int r, int g, int b, int a = 255) :
        m_r(float(r) / 255.0f), m_g(float(g) / 255.0f), m_b(float(b) / 255.0f), m_a(float(a) / 255.0f)
    {
        update();
    }
    constexpr Color(float r, float g, float b, float a = 1.0f) : m_r(r), m_g(g), m_b(b), m_a(a) { update(); }
    constexpr Color(const Color& color, float a) : m_r(color.m_r), m_g(color.m_g), m_b(color.m_b), m_a(a) { update(); }
    // Reads any text form; a text that is no colour leaves opaque white.
    explicit Color(std::string_view text);

    constexpr Color(const Color&) = default;
    constexpr Color& operator=(const Color&) = default;

    constexpr uint8_t r() const { return byteOf(m_r); }
    constexpr uint8_t g() const { return byteOf(m_g); }
    constexpr uint8_t b() const { return byteOf(m_b); }
    constexpr uint8_t a() const { return byteOf(m_a); }
    constexpr float rF() const { return m_r; }
    constexpr float gF() const { return m_g; }
    constexpr float bF() const { return m_b; }
    constexpr float aF() const { return m_a; }
    constexpr uint32_t rgba() const { return uint32_t(m_rgba); }

    constexpr void setRed(float r)
    {
        m_r = r;
        update();
    }
    constexpr void setGreen(float g)
    {
        m_g = g;
        update();
    }
    constexpr void setBlue(float b)
    {
        m_b = b;
        update();
    }
    constexpr void setAlpha(float a)
    {
        m_a = a;
        update();
    }
    constexpr void setRGBA(float r, float g, float b, float a = 1.0f)
    {
        m_r = r;
        m_g = g;
        m_b = b;
        m_a = a;
        update();
    }

    constexpr void update()
    {
        m_rgba = uint64_t(byteOf(m_r)) | uint64_t(byteOf(m_g)) << 8 | uint64_t(byteOf(m_b)) << 16 |
                 uint64_t(byteOf(m_a)) << 24;
    }

    constexpr bool operator==(const Color& other) const { return m_rgba == other.m_rgba; }

    static const Color alpha;
    static const Color white;
    static const Color black;
    static const Color red;
    static const Color darkRed;
    static const Color green;
    static const Color darkGreen;
    static const Color blue;
    static const Color darkBlue;
    static const Color pink;
    static const Color darkPink;
    static const Color yellow;
    static const Color darkYellow;
    static const Color teal;
    static const Color darkTeal;
    static const Color gray;
    static const Color darkGray;
    static const Color lightGray;
    static const Color orange;

private:
    // The component times 255, truncated toward zero; the low 8 bits form the
    // byte. Values outside any sane range (NaN included) give 0.
    static constexpr uint8_t byteOf(float component)
    {
        const float scaled = component * 255.0f;
        if (!(scaled > -1e9f && scaled < 1e9f))
            return 0;
        return uint8_t(int64_t(scaled) & 0xFF);
    }

    float m_r = 1.0f;
    float m_g = 1.0f;
    float m_b = 1.0f;
    float m_a = 1.0f;
    uint64_t m_rgba = 0;
};

inline constexpr Color Color::alpha{0, 0, 0, 0};
inline constexpr Color Color::white{255, 255, 255, 255};
inline constexpr Color Color::black{0, 0, 0, 255};
inline constexpr Color Color::red{255, 0, 0, 255};
inline constexpr Color Color::darkRed{128, 0, 0, 255};
inline constexpr Color Color::green{0, 255, 0, 255};
inline constexpr Color Color::darkGreen{0, 128, 0, 255};
inline constexpr Color Color::blue{0, 0, 255, 255};
inline constexpr Color Color::darkBlue{0, 0, 128, 255};
inline constexpr Color Color::pink{255, 0, 255, 255};
inline constexpr Color Color::darkPink{128, 0, 128, 255};
inline constexpr Color Color::yellow{255, 255, 0, 255};
inline constexpr Color Color::darkYellow{128, 128, 0, 255};
inline constexpr Color Color::teal{0, 255, 255, 255};
inline constexpr Color Color::darkTeal{0, 128, 128, 255};
inline constexpr Color Color::gray{160, 160, 160, 255};
inline constexpr Color Color::darkGray{128, 128, 128, 255};
inline constexpr Color Color::lightGray{192, 192, 192, 255};
inline constexpr Color Color::orange{255, 140, 0, 255};

// Reads one colour: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", the framework
// names, "rgb(", "rgba(", "hsl(", "hsla(" forms, "transparent" and the CSS
// names (any case). A text that is no colour leaves the colour unchanged and
// the stream where the colour text began, with no fail flag.
std::istream& operator>>(std::istream& in, Color& color);
// Writes "#rrggbbaa" in lower case.
std::ostream& operator<<(std::ostream& out, const Color& color);

struct CssColorName
{
    std::string_view name;
    uint32_t rgba;
};
// The 148 CSS named colours, sorted by name, all opaque.
std::span<const CssColorName> cssColorNames();
