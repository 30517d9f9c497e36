/*
 * Gives thing drawing one target to call: the installed one if set, otherwise a static adapter
 * over g_drawPool. The adapter keeps no state and asks g_drawPool afresh on each call, so it
 * follows whichever pool is current at that moment.
 */
#include "game/assets/thing_draw_target.h"

#include "core/app/seams/draw_pool_type.h"
#include "graphics/draw_pool_manager.h"

namespace {

class DrawPoolTarget final : public ThingDrawTarget
{
public:
    float getScaleFactor() const override
    {
        // Without a current pool the scale is 1; the reset, frame buffer and shader calls below
        // then do nothing.
        const DrawPool* pool = g_drawPool.getCurrentPool();
        return pool ? pool->getScaleFactor() : 1.0f;
    }
    bool shaderNeedFramebuffer() const override { return g_drawPool.shaderNeedFramebuffer(); }
    bool isForegroundInterface() const override { return g_drawPool.getCurrentType() == DrawPoolType::Foreground; }
    void addTexturedRect(const Rect& dest, const std::shared_ptr<Texture>& texture, const Rect& src,
                         const Color& color) override
    {
        g_drawPool.addTexturedRect(dest, texture, src, color);
    }
    void resetOnlyOnceParameters() override
    {
        if (DrawPool* pool = g_drawPool.getCurrentPool())
            pool->resetOnlyOnceParameters();
    }
    void bindFrameBuffer(const Size& size, const Color& clearColor) override
    {
        if (DrawPool* pool = g_drawPool.getCurrentPool())
            pool->bindFrameBuffer(size, clearColor);
    }
    void releaseFrameBuffer(const Rect& dest) override
    {
        if (DrawPool* pool = g_drawPool.getCurrentPool())
            pool->releaseFrameBuffer(dest);
    }
    void resetShader() override
    {
        if (DrawPool* pool = g_drawPool.getCurrentPool())
            pool->resetShaderProgram();
    }
};

DrawPoolTarget s_drawPools;
// Not owned: an installed target must stay alive until another one or null replaces it, since
// thingDrawTarget() dereferences this pointer.
ThingDrawTarget* s_installed = nullptr;

} // namespace

ThingDrawTarget& thingDrawTarget()
{
    return s_installed ? *s_installed : s_drawPools;
}

void setThingDrawTarget(ThingDrawTarget* target)
{
    s_installed = target;
}
