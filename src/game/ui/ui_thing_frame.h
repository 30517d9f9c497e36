#pragma once

#include <cstdint>

#include "core/base/rect.h"

class Thing;

// The drawing the item, effect and missile widgets share: the thing drawn
// into a temporary frame buffer of at least one sprite square, which is
// then released scaled into the destination.
namespace uithingframe {

// The frame buffer's side for a thing of this exact size.
int frameSide(int exactSize);
void draw(Thing& thing, int exactSize, const Rect& dest, uint8_t flipDirection);

} // namespace uithingframe
