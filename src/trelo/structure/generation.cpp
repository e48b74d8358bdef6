/*
 * Level generation draws from one function-local generator seeded per level, and range generators
 * take their seeds from a swappable seed source that the mutex guards; with no source installed,
 * seeds come from that same generator.
 */
#include "trelo/structure/generation.h"

#include <algorithm>
#include <mutex>

namespace trelo::structure {

namespace {

std::mutex sourceMu;
SeedSource& seedSource() {
  static SeedSource source;
  return source;
}

}  // namespace

vorn::alg::Rand& Generator() {
  static vorn::alg::Rand rng;
  return rng;
}

void SeedGeneration(std::int64_t seed) {
  Generator().Seed(seed);
}

void StartGeneration() {
  SeedGeneration(static_cast<std::int64_t>(vorn::alg::Global().Next()));
}

std::int64_t Below(std::int64_t n) {
  return Generator().Below(n);
}

double Uniform() {
  return Generator().Uniform();
}

void SetSeedSource(SeedSource source) {
  std::lock_guard lock(sourceMu);
  seedSource() = std::move(source);
}

std::int64_t RangeSeed() {
  SeedSource source;
  {
    std::lock_guard lock(sourceMu);
    // Copying under the lock and calling after it lets a source install another without deadlock.
    source = seedSource();
  }
  // The source runs outside the lock: it may be slow or install another.
  if (source) return source();
  return static_cast<std::int64_t>(Generator().Next());
}

std::shared_ptr<dorva::intrange::Range> NewLinear(std::int64_t a, std::int64_t b) {
  // Equal bounds take no seed, so NewLinear(3, 3) leaves the stream untouched; NewLinear(5, 2)
  // gives a range over 2..5.
  if (a == b) return std::make_shared<dorva::intrange::Constant>(a);
  return std::make_shared<dorva::intrange::linear>(std::min(a, b), std::max(a, b),
                                                   std::make_shared<vorn::alg::Rand>(RangeSeed()));
}

}  // namespace trelo::structure
