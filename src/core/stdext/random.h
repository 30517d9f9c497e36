#pragma once

#include <random>

namespace stdext {

// Each thread owns its generator, seeded from the operating system's random
// device on first use; no thread waits on another for random numbers.
std::mt19937& random_gen();

// Uniform in [min(a, b), max(a, b)], both included.
int random_range(int a, int b);
// Uniform from the smaller bound (included) to the larger (excluded).
float random_range(float a, float b);
// Between the bounds, clustered around their middle.
int normal_random(int a, int b);
// True with probability p; throws std::invalid_argument outside 0..1.
bool random_bool(double p);

} // namespace stdext
