/*
 * Out-of-line parts of Rand: the lock's sleeping path, locked draws and bounded reductions. Also
 * the process-wide generator with its free-function wrappers, and a clock seed that never repeats.
 */
#include "vorn/alg/random.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace vorn::alg {

void Rand::drawLock::lockSlow(int seen) {
  // From here on the lock is marked contended while this task waits, so
  // whoever holds it wakes a sleeper when letting go.
  if (seen != contended) seen = state_.exchange(contended, std::memory_order_acquire);
  // When exchange returns free, this task holds the lock, left marked contended, so unlock may
  // wake a sleeper needlessly. Otherwise the task sleeps while the state stays contended.
  while (seen != free) {
    state_.wait(contended, std::memory_order_relaxed);
    seen = state_.exchange(contended, std::memory_order_acquire);
  }
}

void Rand::Seed(std::int64_t seed) {
  locked([&] { gen_.Seed(static_cast<std::uint64_t>(seed)); });
}

std::uint64_t Rand::Next() {
  return locked([this] { return nextLocked(); });
}

std::uint64_t Rand::BelowU64(std::uint64_t n) {
  return locked([this, n] { return belowLocked(n); });
}

std::uint64_t Rand::belowOtherLocked(std::uint64_t n) {
  // n = 0 means 2^64, so every word is kept.
  if (n == 0) return nextLocked();
  // Reject the low values that would make some results more likely.
  if (n != thresholdOf_) {
    // This is 2^64 mod n in 64-bit arithmetic. For n = 3 it is 1, so only r = 0 is rejected and
    // the other 2^64 - 1 values split evenly.
    threshold_ = (0 - n) % n;
    thresholdOf_ = n;
  }
  for (;;) {
    const std::uint64_t r = nextLocked();
    if (r >= threshold_) return r % n;
  }
}

std::int64_t Rand::Below(std::int64_t n) {
  if (n <= 0) return 0;
  return static_cast<std::int64_t>(BelowU64(static_cast<std::uint64_t>(n)));
}

double Rand::Uniform() {
  return toUniform(Next());
}

void Rand::Uniforms(std::span<double> out) {
  locked([&] {
    for (double& u : out) u = toUniform(nextLocked());
  });
}

Rand& Global() {
  static Rand r;
  return r;
}

void Seed(std::int64_t seed) {
  Global().Seed(seed);
}
std::int64_t Below(std::int64_t n) {
  return Global().Below(n);
}
double Uniform() {
  return Global().Uniform();
}
void Uniforms(std::span<double> out) {
  Global().Uniforms(out);
}

std::int64_t ClockSeed() {
  static std::atomic<std::int64_t> last{0};
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::int64_t prev = last.load(std::memory_order_relaxed);
  std::int64_t seed;
  do {
    // If the clock has not passed the last seed, as with prev 100 and now 100, the seed becomes
    // 101. A failed exchange reloads prev and retries.
    seed = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, seed, std::memory_order_relaxed));
  return seed;
}

}  // namespace vorn::alg
