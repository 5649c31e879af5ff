// CareerRandom.cpp - one seedable generator for the career rolls.
#include "career/CareerRandom.h"

std::mt19937& CareerRandom::generator() {
    // Built on the first call and seeded from the random device, so rolls differ between runs
    // unless seed() is called.
    static std::mt19937 g{std::random_device{}()};
    return g;
}

void CareerRandom::seed(uint32_t s) { generator().seed(s); }

int CareerRandom::range(int minInclusive, int maxInclusive) {
    // The distribution requires min <= max; range(5, 2) returns 5 without advancing the generator.
    if (maxInclusive <= minInclusive) return minInclusive;
    return std::uniform_int_distribution<int>(minInclusive, maxInclusive)(generator());
}
