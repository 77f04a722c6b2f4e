// Seeded random numbers for tests. Any failure while a Random is alive prints its seed. Two environment
// variables serve every seeded test alike: Q770_SEED runs it on other numbers, and Q770_ROUNDS sets how
// many rounds each seeded sweep and the soak run in place of their short default.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <span>

class Random {
public:
    explicit Random(std::uint32_t seed);

    std::uint32_t Next() { return generator_(); }
    int Between(int low, int high);  // both included
    bool OneIn(int count) { return Between(1, count) == 1; }
    void Fill(std::span<std::uint8_t> bytes);

    template <typename Range>
    auto&& Pick(Range& range) {
        return *std::next(std::begin(range), Between(0, std::ssize(range) - 1));
    }

    template <typename T>
    T OneOf(std::initializer_list<T> values) {
        return Pick(values);
    }

private:
    std::mt19937 generator_;
    testing::ScopedTrace trace_;
};

// The rounds that a seeded sweep runs: Q770_ROUNDS when it is set, `shortRounds` otherwise.
int RoundsOfRun(int shortRounds);
