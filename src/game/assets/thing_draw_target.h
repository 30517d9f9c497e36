#pragma once

#include <memory>

#include "core/base/color.h"
#include "core/base/rect.h"
#include "core/base/size.h"

class Texture;

// What drawing a thing type asks of the pool being filled. Normally the
// calling thread's selected draw pool; a test installs a recorder.
class ThingDrawTarget
{
public:
    virtual ~ThingDrawTarget() = default;

    virtual float getScaleFactor() const = 0;
    virtual bool shaderNeedFramebuffer() const = 0;
    // Whether the pool being filled is the foreground user-interface pool.
    virtual bool isForegroundInterface() const = 0;
    virtual void addTexturedRect(const Rect& dest, const std::shared_ptr<Texture>& texture, const Rect& src,
                                 const Color& color) = 0;
    virtual void resetOnlyOnceParameters() = 0;
    virtual void bindFrameBuffer(const Size& size, const Color& clearColor) = 0;
    virtual void releaseFrameBuffer(const Rect& dest) = 0;
    // Ends the shader of the current state after one draw.
    virtual void resetShader() = 0;
};

// The target of every thing draw: the one installed, else the draw pools.
ThingDrawTarget& thingDrawTarget();
// Null goes back to the draw pools.
void setThingDrawTarget(ThingDrawTarget* target);
