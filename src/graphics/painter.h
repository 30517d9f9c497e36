#pragma once

#include <cstdint>
#include <memory>

#include "core/base/color.h"
#include "core/base/matrix.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "graphics/painter_shader_program.h"

class CoordsBuffer;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// The blend function each mode selects; the particle files name the first
// three "normal", "multiply" and "addition".
enum class CompositionMode : uint8_t {
    Normal = 0,
    Multiply = 1,
    Addition = 2,
    Replace = 3,
    DestinationBlending = 4,
    Light = 5,
};

// An OpenGL blend-equation value, passed to glBlendEquation unchanged.
enum class BlendEquation : uint32_t {
    Add = 0x8006,             // GL_FUNC_ADD
    Subtract = 0x800A,        // GL_FUNC_SUBTRACT
    ReverseSubtract = 0x800B, // GL_FUNC_REVERSE_SUBTRACT
    Min = 0x8007,             // GL_MIN
    Max = 0x8008,             // GL_MAX
};

// The primitive passed to glDrawArrays.
enum class DrawMode : uint32_t {
    Triangles = 0x0004,     // GL_TRIANGLES
    TriangleStrip = 0x0005, // GL_TRIANGLE_STRIP
};

// The only object that draws with OpenGL. It caches the drawing state and
// calls OpenGL only when a cached value changes: the immediate state (blend
// function, blend equation, scissor, colour mask, bound texture, viewport) at
// once, the rest (matrices, colour, opacity) as uniforms at the next draw.
// Main thread only, with the context current.
class Painter
{
public:
    Painter();
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void drawCoords(const CoordsBuffer& coordsBuffer, DrawMode drawMode = DrawMode::Triangles);
    // A line strip of vertexCount points, two floats each.
    void drawLine(const float* vertices, int vertexCount, int lineWidth);
    void clear(const Color& color);
    // Leaves the clip rect set to the rect.
    void clearRect(const Color& color, const Rect& rect);

    void resetState();
    void refreshState();

    void setCompositionMode(CompositionMode compositionMode);
    void setBlendEquation(BlendEquation blendEquation);
    void setClipRect(const Rect& clipRect);
    // Every clip is cut to the bound (a cut that leaves nothing lets nothing
    // through); an invalid bound cuts nothing. It outlives resetState: the
    // one who sets it lifts it.
    void setClipBound(const Rect& bound);
    void setTexture(const TexturePtr& texture);
    void setTexture(uint32_t textureId, uint16_t textureMatrixId);
    void setAlphaWriting(bool enable);
    // Blending off writes a colour's alpha as it stands: a transparent fill
    // punches a hole through to what lies beneath the target.
    static void setBlending(bool enable);
    void setResolution(const Size& resolution, const Matrix3& projectionMatrix = DEFAULT_MATRIX3);

    void setColor(const Color& color) { m_color = color; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    void setShaderProgram(const PainterShaderProgramPtr& shaderProgram) { m_shaderProgram = shaderProgram.get(); }
    void setShaderProgram(PainterShaderProgram* shaderProgram) { m_shaderProgram = shaderProgram; }
    void setTransformMatrix(const Matrix3& transformMatrix) { m_transformMatrix = transformMatrix; }

    void updateGlViewport();
    void updateGlCompositionMode();
    void updateGlBlendEquation();
    void updateGlClipRect();
    void updateGlTexture();
    void updateGlAlphaWriting();

    // The projection of a target of this size: pixel (0, 0) is the top-left
    // corner and y grows downwards.
    static Matrix3 getTransformMatrix(const Size& size);

    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }
    const Matrix3& getProjectionMatrix() const { return m_projectionMatrix; }
    const Size& getResolution() const { return m_resolution; }
    const Rect& getClipRect() const { return m_clipRect; }
    const Rect& getClipBound() const { return m_clipBound; }
    const Color& getColor() const { return m_color; }
    float getOpacity() const { return m_opacity; }
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    BlendEquation getBlendEquation() const { return m_blendEquation; }
    bool getAlphaWriting() const { return m_alphaWriting; }
    uint32_t getTextureId() const { return m_glTextureId; }
    PainterShaderProgram* getShaderProgram() const { return m_shaderProgram; }
    PainterShaderProgram* getDrawProgram() const { return m_drawProgram; }
    const PainterShaderProgramPtr& getReplaceColorShader() const { return m_drawReplaceColorProgram; }
    const PainterShaderProgramPtr& getTexturedProgram() const { return m_drawTexturedProgram; }
    const PainterShaderProgramPtr& getSolidColorProgram() const { return m_drawSolidColorProgram; }
    const PainterShaderProgramPtr& getLineProgram() const { return m_drawLineProgram; }

private:
    // The program of the next draw, bound and with its uniforms brought up to
    // date; null when it cannot be made current (the draw is then skipped).
    PainterShaderProgram* prepareDrawProgram(bool textured);

    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    const Matrix3* m_textureMatrix = nullptr;
    BlendEquation m_blendEquation = BlendEquation::Add;
    bool m_alphaWriting = false;
    uint32_t m_glTextureId = 0;
    float m_opacity = 1.0f;
    PainterShaderProgram* m_shaderProgram = nullptr;
    CompositionMode m_compositionMode = CompositionMode::Normal;
    Color m_color = Color::white;
    Size m_resolution{-1, -1};
    Rect m_clipRect;
    Rect m_clipBound;
    PainterShaderProgram* m_drawProgram = nullptr;

    PainterShaderProgramPtr m_drawTexturedProgram;
    PainterShaderProgramPtr m_drawSolidColorProgram;
    PainterShaderProgramPtr m_drawReplaceColorProgram;
    PainterShaderProgramPtr m_drawLineProgram;
};

extern Painter* g_painter;
