#pragma once

#include <cstdint>

// The cache of loaded textures, as the garbage collection sees it: the
// texture manager registers itself here while it is up; until then nothing
// is cached and the texture collector has nothing to do.
class TextureCache
{
public:
    // Forgets every cached texture that no one but the cache holds and that
    // has gone unused for more than idleMillis. Called on the logic thread;
    // the textures' GL objects are deleted later on the main thread.
    virtual void releaseUnusedTextures(int64_t idleMillis) = 0;

protected:
    // Never deleted through this interface.
    ~TextureCache() = default;
};

extern TextureCache* g_textureCache;
