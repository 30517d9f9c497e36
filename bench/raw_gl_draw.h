#pragma once

// Bare OpenGL draws for the references of the drawing benchmarks: one of the
// painter's programs made current by hand with the uniforms the painter gives
// it, and the client-side vertex arrays the painter draws from, one
// glDrawArrays per buffer. Include after the project's headers: GLEW must
// come before any other OpenGL header.

#include <GL/glew.h>

#include "core/base/color.h"
#include "core/base/matrix.h"
#include "core/base/size.h"
#include "graphics/coords_buffer.h"
#include "graphics/painter.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_program.h"

namespace rawgl {

// The painter binds its programs' vertices and texture coordinates here.
inline constexpr GLuint kVertexAttribute = 0;
inline constexpr GLuint kTexCoordAttribute = 1;

inline void uploadMatrix(PainterShaderProgram& program, PainterShaderProgram::Uniform uniform, const Matrix3& matrix)
{
    glUniformMatrix3fv(program.getUniformLocation(uniform), 1, GL_FALSE, matrix.data());
}

// Makes the program current for a target of the given size, with the
// texture matrix of the texture it will sample and a transform of the
// vertices (none by default).
inline void useProgram(PainterShaderProgram& program, const Size& target, const Matrix3& textureMatrix,
                       const Matrix3& transform = DEFAULT_MATRIX3)
{
    glUseProgram(program.getProgramId());
    uploadMatrix(program, PainterShaderProgram::kProjectionMatrixUniform, Painter::getTransformMatrix(target));
    uploadMatrix(program, PainterShaderProgram::kTransformMatrixUniform, transform);
    uploadMatrix(program, PainterShaderProgram::kTextureMatrixUniform, textureMatrix);
}

inline void setColor(PainterShaderProgram& program, const Color& color, float opacity = 1.0f)
{
    glUniform4f(program.getUniformLocation(PainterShaderProgram::kColorUniform), color.rF(), color.gF(), color.bF(),
                color.aF());
    glUniform1f(program.getUniformLocation(PainterShaderProgram::kOpacityUniform), opacity);
}

inline void drawTextured(const CoordsBuffer& buffer)
{
    glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 0, buffer.getTextureCoordArray().vertices());
    glVertexAttribPointer(kVertexAttribute, 2, GL_FLOAT, GL_FALSE, 0, buffer.getVertexArray().vertices());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(buffer.getVertexCount()));
}

inline void drawSolid(const CoordsBuffer& buffer)
{
    glDisableVertexAttribArray(kTexCoordAttribute);
    glVertexAttribPointer(kVertexAttribute, 2, GL_FLOAT, GL_FALSE, 0, buffer.getVertexArray().vertices());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(buffer.getVertexCount()));
    glEnableVertexAttribArray(kTexCoordAttribute);
}

// Hands OpenGL back to the painter with no program current.
inline void handBack()
{
    ShaderProgram::release();
    glUseProgram(0);
    g_painter->refreshState();
}

} // namespace rawgl
