#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/color.h"
#include "core/base/matrix.h"
#include "core/base/size.h"
#include "graphics/shader_program.h"

class Texture;
class PainterShaderProgram;
using TexturePtr = std::shared_ptr<Texture>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;

// A program the painter draws with: attribute 0 is the vertex, attribute 1
// the texture coordinate, and the painter's state reaches it as uniforms.
// Every uniform value is cached, so OpenGL is called only when one changes.
class PainterShaderProgram : public ShaderProgram
{
public:
    // Uniform slots. Slots up to kResolutionUniform and kTransformMatrixUniform
    // are set up by every painter program; the others by the roles that use them.
    enum Uniform : int {
        kProjectionMatrixUniform = 0,
        kTextureMatrixUniform = 1,
        kColorUniform = 2,
        kOpacityUniform = 3,
        kTimeUniform = 4,
        kTex0Uniform = 5,
        kTex1Uniform = 6,
        kTex2Uniform = 7,
        kTex3Uniform = 8,
        kResolutionUniform = 9,
        kTransformMatrixUniform = 10,
        kOutfitIdUniform = 11,
        kMountIdUniform = 12,
        kItemIdUniform = 13,
        kMapZoomUniform = 14,
        kWalkOffsetUniform = 15,
        kMapCenterCoordUniform = 16,
        kMapGlobalCoordUniform = 17,
        kOffsetUniform = 18,
        kCenterUniform = 19,
        kMapTextureSizeUniform = 20,
    };
    static constexpr size_t kMaxMultiTextures = 3;

    PainterShaderProgram();

    bool link() override;
    virtual void setupUniforms();

    void setTransformMatrix(const Matrix3& transformMatrix);
    void setProjectionMatrix(const Matrix3& projectionMatrix);
    // The pointer is compared, not the matrix: it points into the texture
    // manager's table, where a matrix never moves.
    void setTextureMatrix(const Matrix3* textureMatrix);
    void setColor(const Color& color);
    void setOpacity(float opacity);
    void setResolution(const Size& resolution);
    void updateTime();

    void addMultiTexture(const std::string& file);
    void bindMultiTextures() const;
    const std::vector<TexturePtr>& getMultiTextures() const { return m_multiTextures; }

    // The registration number and frame-buffer flag are the shader manager's (it comes later).
    uint8_t getId() const { return m_id; }
    void setId(uint8_t id) { m_id = id; }
    bool useFramebuffer() const { return m_useFramebuffer; }
    void setUseFramebuffer(bool use) { m_useFramebuffer = use; }

private:
    void uploadMatrix(int slot, const Matrix3& matrix) const;

    uint8_t m_id = 0;
    bool m_useFramebuffer = false;
    float m_startTime;
    float m_opacity = 1.0f;
    float m_time = 0.0f;
    Color m_color = Color::white;
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    const Matrix3* m_textureMatrix = nullptr;
    Size m_resolution{-1, -1};
    std::vector<TexturePtr> m_multiTextures;
};
