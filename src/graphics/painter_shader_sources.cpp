/*
 * Holds the GLSL text of the painter's built-in programs and pairs it into vertex and fragment
 * sources. A main part calls calculatePosition() or calculatePixel(), and the body joined behind
 * it supplies that function, so parts can be recombined as long as their functions and varyings
 * agree. Uniform and attribute names must match those PainterShaderProgram looks up.
 */
#include "graphics/painter_shader_sources.h"

namespace painter_sources {

// Opacity scales alpha alone: a pixel with alpha 0.8 at opacity 0.5 comes out with 0.4.
const std::string_view kFragmentMain = R"glsl(
uniform lowp float u_Opacity;
lowp vec4 calculatePixel();
void main()
{
    gl_FragColor = calculatePixel();
    gl_FragColor.a *= u_Opacity;
}
)glsl";

const std::string_view kTexturedFragmentBody = R"glsl(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
lowp vec4 calculatePixel()
{
    return texture2D(u_Tex0, v_TexCoord) * u_Color;
}
)glsl";

const std::string_view kSolidFragmentBody = R"glsl(
uniform lowp vec4 u_Color;
lowp vec4 calculatePixel()
{
    return u_Color;
}
)glsl";

// The texture serves only as a mask. With 8-bit alpha, 2 of 255 (0.008) is dropped, while 3
// (0.012) gets the full u_Color.
const std::string_view kReplaceColorFragmentBody = R"glsl(
uniform vec4 u_Color;
varying vec2 v_TexCoord;
uniform sampler2D u_Tex0;
lowp vec4 calculatePixel()
{
    if (texture2D(u_Tex0, v_TexCoord).a > 0.01)
        return u_Color;
    return vec4(0, 0, 0, 0);
}
)glsl";

// The third component of 1.0 lets the texture matrix translate as well as scale.
const std::string_view kTexturedVertexMain = R"glsl(
attribute highp vec2 a_TexCoord;
uniform highp mat3 u_TextureMatrix;
varying highp vec2 v_TexCoord;
highp vec4 calculatePosition();
void main()
{
    gl_Position = calculatePosition();
    v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord, 1.0)).xy;
}
)glsl";

const std::string_view kPlainVertexMain = R"glsl(
highp vec4 calculatePosition();
void main()
{
    gl_Position = calculatePosition();
}
)glsl";

const std::string_view kVertexBody = R"glsl(
attribute highp vec2 a_Vertex;
uniform highp mat3 u_TransformMatrix;
uniform highp mat3 u_ProjectionMatrix;
highp vec4 calculatePosition()
{
    return vec4(u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0), 1.0);
}
)glsl";

const std::string_view kLineVertex = R"glsl(
attribute vec2 a_Vertex;
uniform mat3 u_TransformMatrix;
uniform mat3 u_ProjectionMatrix;
void main()
{
    gl_Position = vec4((u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0)).xy, 1.0, 1.0);
}
)glsl";

// There is no u_Opacity here, so the painter's opacity does not reach lines; only the alpha of
// u_Color does.
const std::string_view kLineFragment = R"glsl(
uniform vec4 u_Color;
void main()
{
    gl_FragColor = u_Color;
}
)glsl";

} // namespace painter_sources

using namespace painter_sources;

std::string joinPainterShaderSources(std::string_view main, std::string_view body)
{
    // The parts above start and end with a newline, so they join without a separator.
    std::string source(main);
    source += body;
    return source;
}

std::string joinManagerShaderSources()
{
    return joinPainterShaderSources(kTexturedVertexMain, kVertexBody);
}

PainterProgramSources texturedProgramSources()
{
    return {joinManagerShaderSources(), joinPainterShaderSources(kFragmentMain, kTexturedFragmentBody)};
}

PainterProgramSources solidColorProgramSources()
{
    // This pair has no a_TexCoord, which fits drawCoords() switching that attribute off for
    // untextured draws.
    return {joinPainterShaderSources(kPlainVertexMain, kVertexBody),
            joinPainterShaderSources(kFragmentMain, kSolidFragmentBody)};
}

PainterProgramSources replaceColorProgramSources()
{
    return {joinManagerShaderSources(), joinPainterShaderSources(kFragmentMain, kReplaceColorFragmentBody)};
}

PainterProgramSources lineProgramSources()
{
    return {std::string(kLineVertex), std::string(kLineFragment)};
}
