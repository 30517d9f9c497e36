#pragma once

#include <cstdint>

// The five draw layers, in the order their command lists are built.
enum class DrawPoolType : uint8_t { Map, CreatureInformation, Light, ForegroundMap, Foreground, Last };
