#pragma once

#include <cstdint>

// OpenAL names (sources, buffers, effect slots) belong to the context they
// were made in, and a new context hands the same names out again. Each
// object keeps the generation of the context it was made in; once the engine
// has destroyed that context, the object makes no OpenAL call any more, so
// that it can never stop or delete an object of the context that followed.
namespace sound {

uint64_t contextGeneration();
// Called by the engine just before it destroys its context.
void retireContext();

} // namespace sound
