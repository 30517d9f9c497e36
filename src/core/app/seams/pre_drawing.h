#pragma once

// Whether the calling thread is building a draw pool's command list. The
// draw-pool manager marks a thread while it has a pool selected; the file
// layer reads the mark, because names used while drawing are resolved from
// the root rather than from the running script's folder.
bool isPreDrawingThread();
void setPreDrawingThread(bool preDrawing);
