#pragma once

// The part of the draw-pool manager that the layers below it use. A thread
// that builds a draw pool's command list selects that pool first; while one is
// selected the thread is "pre-drawing".
class DrawPoolManager
{
public:
    bool isPreDrawing() const { return t_preDrawing; }

protected:
    static void setPreDrawing(bool preDrawing) { t_preDrawing = preDrawing; }

private:
    static inline thread_local bool t_preDrawing = false;
};

inline DrawPoolManager g_drawPool;
