#pragma once

#include <cstdint>
#include <string>

// The info log of a shader or program object, read with the given queries:
// empty when the driver reports a length of 1 or less. Takes the raw GL entry
// points so that one reader serves both kinds of object.
using GlGetObjectiv = void (*)(uint32_t object, uint32_t name, int* value);
using GlGetInfoLog = void (*)(uint32_t object, int bufferSize, int* length, char* text);
std::string readGlInfoLog(uint32_t object, GlGetObjectiv getObjectiv, GlGetInfoLog getInfoLog);
