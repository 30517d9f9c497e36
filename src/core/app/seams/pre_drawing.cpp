/*
 * Keeps one flag per thread, false until that thread sets it.
 */
#include "core/app/seams/pre_drawing.h"

namespace {

thread_local bool s_preDrawing = false;

} // namespace

bool isPreDrawingThread()
{
    return s_preDrawing;
}

void setPreDrawingThread(bool preDrawing)
{
    s_preDrawing = preDrawing;
}
