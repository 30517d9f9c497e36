// stb_image's implementation, compiled here rather than taken from the
// prebuilt library: only the JPEG and GIF decoders are built, and every
// buffer the decoders allocate starts zeroed. On a corrupt JPEG the decoder
// leaves parts of its buffers unwritten; with plain malloc those parts would
// hand leftover heap bytes out as pixels, different from run to run.

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

void* zeroedAllocation(size_t size)
{
    return std::calloc(1, size);
}

// Grows a block as realloc does, zeroing what it gains.
void* zeroedReallocation(void* block, size_t oldSize, size_t newSize)
{
    void* grown = std::realloc(block, newSize);
    if (grown && newSize > oldSize)
        std::memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

} // namespace

#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_MALLOC(size) zeroedAllocation(size)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) zeroedReallocation(block, oldSize, newSize)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
