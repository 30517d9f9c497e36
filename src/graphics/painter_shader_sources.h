#pragma once

#include <string>
#include <string_view>

// The GLSL sources of the painter's built-in programs. Most are a main part,
// which declares a function and calls it, followed by a body part that
// defines it; the line program's two sources stand alone.
namespace painter_sources {

extern const std::string_view kFragmentMain;
extern const std::string_view kTexturedFragmentBody;
extern const std::string_view kSolidFragmentBody;
extern const std::string_view kReplaceColorFragmentBody;
extern const std::string_view kTexturedVertexMain;
extern const std::string_view kPlainVertexMain;
extern const std::string_view kVertexBody;
extern const std::string_view kLineVertex;
extern const std::string_view kLineFragment;

} // namespace painter_sources

// A main part followed by a body part.
std::string joinPainterShaderSources(std::string_view main, std::string_view body);
// The textured vertex source that custom fragment shaders are paired with.
std::string joinManagerShaderSources();

// The vertex and fragment sources of one built-in program.
struct PainterProgramSources
{
    std::string vertex;
    std::string fragment;
};

PainterProgramSources texturedProgramSources();
PainterProgramSources solidColorProgramSources();
PainterProgramSources replaceColorProgramSources();
PainterProgramSources lineProgramSources();
