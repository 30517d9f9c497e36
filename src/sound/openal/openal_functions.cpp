/*
 * Holds the one function table and reads error texts through it, a null text becoming empty.
 */
#include "sound/openal/openal_functions.h"

namespace {

OpenAlFunctions s_functions;

std::string textOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

OpenAlFunctions& openAl()
{
    return s_functions;
}

void resetOpenAl()
{
    s_functions = OpenAlFunctions{};
}

std::string alErrorText(ALenum error)
{
    return textOf(openAl().alGetString(error));
}

std::string alcErrorText(ALCdevice* device)
{
    // alcGetError also clears the error, so asking again no longer finds it.
    return textOf(openAl().alcGetString(device, openAl().alcGetError(device)));
}
