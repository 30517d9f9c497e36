#pragma once

#include "core/app/pre_drawing.h"

// The part of the draw-pool manager that the layers below it use. A thread
// that builds a draw pool's command list selects that pool first; while one is
// selected the thread is "pre-drawing".
class DrawPoolManager
{
public:
    bool isPreDrawing() const { return isPreDrawingThread(); }

protected:
    static void setPreDrawing(bool preDrawing) { setPreDrawingThread(preDrawing); }
};

extern DrawPoolManager g_drawPool;
