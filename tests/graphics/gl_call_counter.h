#pragma once

// Counts the OpenGL calls the program makes while a GlCallCounter lives.
// Every call still reaches the driver: the entry points that GLEW loads are
// swapped for forwarding shims during the count, and the OpenGL 1.1 entry
// points the painter uses are defined by the test program itself, forwarding
// to the library's own definitions.

#include <string>
#include <vector>

namespace gltest {

class GlCallCounter
{
public:
    GlCallCounter();
    ~GlCallCounter();
    GlCallCounter(const GlCallCounter&) = delete;
    GlCallCounter& operator=(const GlCallCounter&) = delete;

    // The names of the calls so far, in order ("glScissor(10,530,100,50)"
    // carries its arguments for the few calls whose arguments tests check).
    const std::vector<std::string>& calls() const;
    // How many calls whose text starts with the prefix.
    int count(const std::string& prefix) const;
    void reset();
};

} // namespace gltest
