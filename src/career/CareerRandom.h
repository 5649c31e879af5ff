// CareerRandom.h - the random rolls of the career behaviours (passengers per figure, the
// interstitial pacing), from one generator that tests can seed for repeatable runs.
#pragma once

#include <cstdint>
#include <random>

struct CareerRandom {
    static std::mt19937& generator();
    static void seed(uint32_t s);
    // A whole number from minInclusive to maxInclusive; minInclusive when the range is empty.
    static int range(int minInclusive, int maxInclusive);
};
