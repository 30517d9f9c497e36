/*
 * Feeds the painter's state to a GLSL program and skips uploads of values the program already
 * holds. link() fixes the attribute locations and links, then setupUniforms() looks up the
 * uniforms and uploads the cached values, so cache and program start out equal. After that the
 * uniform setters compare a new value with the cache, make the program current, upload, and only
 * then store it. Extra textures are collected by addMultiTexture() and bound before a textured
 * draw by bindMultiTextures().
 */
#include "graphics/painter_shader_program.h"

#include <GL/glew.h>

#include "core/app/logger.h"
#include "core/base/clock.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

namespace {

struct UniformName
{
    int slot;
    const char* name;
};

// The uniforms every painter program sets up, in the order they are looked up.
constexpr UniformName kPainterUniforms[] = {
    {PainterShaderProgram::kTransformMatrixUniform, "u_TransformMatrix"},
    {PainterShaderProgram::kProjectionMatrixUniform, "u_ProjectionMatrix"},
    {PainterShaderProgram::kTextureMatrixUniform, "u_TextureMatrix"},
    {PainterShaderProgram::kColorUniform, "u_Color"},
    {PainterShaderProgram::kOpacityUniform, "u_Opacity"},
    {PainterShaderProgram::kTimeUniform, "u_Time"},
    {PainterShaderProgram::kTex0Uniform, "u_Tex0"},
    {PainterShaderProgram::kTex1Uniform, "u_Tex1"},
    {PainterShaderProgram::kTex2Uniform, "u_Tex2"},
    {PainterShaderProgram::kTex3Uniform, "u_Tex3"},
    {PainterShaderProgram::kResolutionUniform, "u_Resolution"},
};

// These must match the attribute numbers the painter passes to glVertexAttribPointer in
// painter_draw.cpp.
constexpr int kVertexAttribute = 0;
constexpr int kTexCoordAttribute = 1;

} // namespace

PainterShaderProgram::PainterShaderProgram() : m_startTime(g_clock.seconds()) {}

bool PainterShaderProgram::link()
{
    // u_Time counts from here, so the time between construction and linking is left out.
    m_startTime = g_clock.seconds();
    // OpenGL applies attribute locations when it links, so these calls must come before
    // ShaderProgram::link().
    bindAttributeLocation(kVertexAttribute, "a_Vertex");
    bindAttributeLocation(kTexCoordAttribute, "a_TexCoord");
    if (!ShaderProgram::link())
        return false;
    // glUniform calls act on the program in use, so it is bound for the setup and let go
    // afterwards.
    bind();
    setupUniforms();
    release();
    return true;
}

void PainterShaderProgram::setupUniforms()
{
    // A program need not use every name: the solid colour sources have no u_Tex0. OpenGL gives
    // location -1 for such a name and ignores uploads to it.
    for (const auto& uniform : kPainterUniforms)
        bindUniformLocation(uniform.slot, uniform.name);
    uploadMatrix(kTransformMatrixUniform, m_transformMatrix);
    uploadMatrix(kProjectionMatrixUniform, m_projectionMatrix);
    uploadMatrix(kTextureMatrixUniform, m_textureMatrix ? *m_textureMatrix : DEFAULT_MATRIX3);
    glUniform4f(getUniformLocation(kColorUniform), m_color.rF(), m_color.gF(), m_color.bF(), m_color.aF());
    glUniform1f(getUniformLocation(kOpacityUniform), m_opacity);
    glUniform1f(getUniformLocation(kTimeUniform), m_time);
    // A sampler uniform takes a texture unit number, not a texture name. The loop relies on the
    // four kTex slots being consecutive, 5 to 8.
    for (int unit = 0; unit < 4; ++unit)
        glUniform1i(getUniformLocation(kTex0Uniform + unit), unit);
    glUniform2f(getUniformLocation(kResolutionUniform), float(m_resolution.width()), float(m_resolution.height()));
}

void PainterShaderProgram::uploadMatrix(int slot, const Matrix3& matrix) const
{
    glUniformMatrix3fv(getUniformLocation(slot), 1, GL_FALSE, matrix.data());
}

// Each setter below leaves the cache as it was when the program cannot be
// made current, so the value is uploaded once it can.
void PainterShaderProgram::setTransformMatrix(const Matrix3& transformMatrix)
{
    // Comparing first means an unchanged matrix does not even switch programs. Matrices with equal
    // hashes count as unchanged.
    if (transformMatrix.hash() == m_transformMatrix.hash() || !makeCurrent())
        return;
    uploadMatrix(kTransformMatrixUniform, transformMatrix);
    m_transformMatrix = transformMatrix;
}

void PainterShaderProgram::setProjectionMatrix(const Matrix3& projectionMatrix)
{
    if (projectionMatrix.hash() == m_projectionMatrix.hash() || !makeCurrent())
        return;
    uploadMatrix(kProjectionMatrixUniform, projectionMatrix);
    m_projectionMatrix = projectionMatrix;
}

void PainterShaderProgram::setTextureMatrix(const Matrix3* textureMatrix)
{
    // A null pointer stands for DEFAULT_MATRIX3 and is cached as null.
    if (textureMatrix == m_textureMatrix || !makeCurrent())
        return;
    uploadMatrix(kTextureMatrixUniform, textureMatrix ? *textureMatrix : DEFAULT_MATRIX3);
    m_textureMatrix = textureMatrix;
}

void PainterShaderProgram::setColor(const Color& color)
{
    if (color.rgba() == m_color.rgba() || !makeCurrent())
        return;
    glUniform4f(getUniformLocation(kColorUniform), color.rF(), color.gF(), color.bF(), color.aF());
    m_color = color;
}

void PainterShaderProgram::setOpacity(float opacity)
{
    if (opacity == m_opacity || !makeCurrent())
        return;
    glUniform1f(getUniformLocation(kOpacityUniform), opacity);
    m_opacity = opacity;
}

void PainterShaderProgram::setResolution(const Size& resolution)
{
    // The cache starts at -1 by -1, so a first size such as 800 by 600 is uploaded.
    if (resolution == m_resolution || !makeCurrent())
        return;
    glUniform2f(getUniformLocation(kResolutionUniform), float(resolution.width()), float(resolution.height()));
    m_resolution = resolution;
}

void PainterShaderProgram::updateTime()
{
    const float time = g_clock.seconds() - m_startTime;
    if (time == m_time || !makeCurrent())
        return;
    glUniform1f(getUniformLocation(kTimeUniform), time);
    m_time = time;
}

void PainterShaderProgram::addMultiTexture(const std::string& file)
{
    if (m_multiTextures.size() >= kMaxMultiTextures) {
        g_logger.error("Cannot add more multi textures to shader, the max is 3");
        return;
    }
    const TexturePtr texture = g_textures.getTexture(file, false);
    if (!texture)
        return;
    texture->setSmooth(true);
    texture->setRepeat(true);
    texture->create();
    m_multiTextures.push_back(texture);
}

void PainterShaderProgram::bindMultiTextures() const
{
    if (m_multiTextures.empty())
        return;
    for (size_t i = 0; i < m_multiTextures.size(); ++i) {
        // Texture i goes to unit i + 1, so the first one added is read through u_Tex1.
        glActiveTexture(GL_TEXTURE1 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, m_multiTextures[i]->getId());
    }
    // glBindTexture acts on whichever unit is active, so unit 0 is selected again for the binds
    // that follow.
    glActiveTexture(GL_TEXTURE0);
}
