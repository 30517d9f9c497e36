#pragma once

#include "core/base/point.h"

struct Light;

// Where the things drawn in a frame leave their light: the map view's light
// pass collects one source per lit thing.
class LightView
{
public:
    virtual ~LightView() = default;
    virtual void addLightSource(const Point& center, const Light& light, float intensity) = 0;
};
