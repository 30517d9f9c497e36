/*
 * Queries the log's length first, then copies its text through a zeroed buffer.
 */
#include "graphics/gl_info_log.h"

#include <GL/glew.h>

#include <cstring>
#include <vector>

std::string readGlInfoLog(uint32_t object, GlGetObjectiv getObjectiv, GlGetInfoLog getInfoLog)
{
    GLint length = 0;
    getObjectiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null, so 1 means no text.
    if (length <= 1)
        return {};
    std::vector<char> text(size_t(length), '\0');
    getInfoLog(object, length - 1, nullptr, text.data());
    return std::string(text.data(), strnlen(text.data(), text.size()));
}
