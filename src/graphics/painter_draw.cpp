// The painter's programs and its drawing: construction and destruction,
// coordinate buffers, lines and clears.

#include <GL/glew.h>

#include "core/app/logger.h"
#include "graphics/coords_buffer.h"
#include "graphics/painter.h"
#include "graphics/painter_shader_sources.h"
#include "graphics/platform_window.h"

namespace {

constexpr GLuint kVertexAttribute = 0;
constexpr GLuint kTexCoordAttribute = 1;

// A built-in program; a source that does not compile or link is logged and
// leaves the program unlinked.
PainterShaderProgramPtr makeProgram(const PainterProgramSources& sources)
{
    auto program = std::make_shared<PainterShaderProgram>();
    program->addShaderFromSourceCode(ShaderType::Vertex, sources.vertex);
    program->addShaderFromSourceCode(ShaderType::Fragment, sources.fragment);
    program->link();
    return program;
}

} // namespace

Painter::Painter()
{
    setResolution(g_window.getSize());

    m_drawTexturedProgram = makeProgram(texturedProgramSources());
    m_drawSolidColorProgram = makeProgram(solidColorProgramSources());
    m_drawReplaceColorProgram = makeProgram(replaceColorProgramSources());
    m_drawLineProgram = makeProgram(lineProgramSources());

    ShaderProgram::release();
    refreshState();
    // Both stay enabled; untextured draws switch the texture coordinates off
    // for their duration only.
    glEnableVertexAttribArray(kVertexAttribute);
    glEnableVertexAttribArray(kTexCoordAttribute);
}

Painter::~Painter()
{
    // The programs' names are deleted later on this thread; none may stay in use.
    ShaderProgram::release();
}

PainterShaderProgram* Painter::prepareDrawProgram(bool textured)
{
    PainterShaderProgram* program = m_shaderProgram;
    if (!program)
        program = textured ? m_drawTexturedProgram.get() : m_drawSolidColorProgram.get();
    m_drawProgram = program;
    // A program that cannot link draws nothing, rather than drawing through
    // whatever program happens to be current.
    if (!program->makeCurrent())
        return nullptr;
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projectionMatrix);
    program->setOpacity(m_opacity);
    program->setColor(m_color);
    program->setResolution(m_resolution);
    program->updateTime();
    return program;
}

void Painter::drawCoords(const CoordsBuffer& coordsBuffer, DrawMode drawMode)
{
    const auto vertexCount = GLsizei(coordsBuffer.getVertexCount());
    if (vertexCount == 0)
        return;
    const bool textured = coordsBuffer.getTextureCoordCount() > 0;
    if (textured && m_glTextureId == 0)
        return;
    PainterShaderProgram* program = prepareDrawProgram(textured);
    if (!program)
        return;

    const float* vertices = coordsBuffer.getVertexArray().vertices();
    if (!textured) {
        glDisableVertexAttribArray(kTexCoordAttribute);
        glVertexAttribPointer(kVertexAttribute, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GLenum(drawMode), 0, vertexCount);
        glEnableVertexAttribArray(kTexCoordAttribute);
        return;
    }
    program->setTextureMatrix(m_textureMatrix);
    program->bindMultiTextures();
    glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 0, coordsBuffer.getTextureCoordArray().vertices());
    glVertexAttribPointer(kVertexAttribute, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glDrawArrays(GLenum(drawMode), 0, vertexCount);
}

void Painter::drawLine(const float* vertices, int vertexCount, int lineWidth)
{
    if (vertexCount <= 0 || !vertices)
        return;
    PainterShaderProgram* program = m_drawLineProgram.get();
    if (!program->makeCurrent())
        return;
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projectionMatrix);
    program->setTextureMatrix(m_textureMatrix);
    program->setColor(m_color);

    glEnable(GL_LINE_SMOOTH);
    glLineWidth(GLfloat(lineWidth));
    glDisableVertexAttribArray(kTexCoordAttribute);
    glVertexAttribPointer(kVertexAttribute, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glDrawArrays(GL_LINE_STRIP, 0, vertexCount);
    glEnableVertexAttribArray(kTexCoordAttribute);
    glDisable(GL_LINE_SMOOTH);
}

void Painter::clear(const Color& color)
{
    glClearColor(color.rF(), color.gF(), color.bF(), color.aF());
    glClear(GL_COLOR_BUFFER_BIT);
}

void Painter::clearRect(const Color& color, const Rect& rect)
{
    setClipRect(rect);
    clear(color);
}
