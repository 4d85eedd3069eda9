#pragma once
// RandomSource: the door's random numbers (rule-line sparkle, spinner
// colours, robbery rolls). Screens take it by reference so tests can inject
// a scripted or seeded source.

#include <cstdint>
#include <random>

namespace door {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Seed: reseed the generator (the door seeds from the clock before a roll).
  virtual void Seed(uint32_t seed) = 0;
  // Below: a uniform whole number from 0 to n-1; 0 when n is 0.
  virtual uint32_t Below(uint32_t n) = 0;
};

// UniformRandom: a Mersenne twister with unbiased draws.
class UniformRandom final : public RandomSource {
 public:
  explicit UniformRandom(uint32_t seed = 1) : engine_(seed) {}
  void Seed(uint32_t seed) override { engine_.seed(seed); }
  uint32_t Below(uint32_t n) override {
    if (n == 0) return 0;
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace door
