// Random numbers that reproduce: mt19937_64 (whose output the standard fixes)
// with our own reductions to integers and floats (std::*_distribution output
// differs between library versions).
//
// The engine draws from one process-wide generator, seeded at start-up with
// Seed; tests seed it to get fixed draws. Ranges and other owners of a
// private stream make a Rand of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>

namespace vorn::alg {

// A generator behind a lock: safe to draw from several tasks at once.
class Rand {
 public:
  explicit Rand(std::int64_t seed = 1) : gen_(static_cast<std::uint64_t>(seed)) {}
  Rand(const Rand&) = delete;
  Rand& operator=(const Rand&) = delete;

  void Seed(std::int64_t seed);
  // 64 random bits.
  std::uint64_t Next();
  // A uniform integer in [0, n); 0 when n is 0 or below.
  std::int64_t Below(std::int64_t n);
  // A uniform integer in [0, n) for any 64-bit n; n = 0 stands for 2^64.
  std::uint64_t BelowU64(std::uint64_t n);
  // A uniform number in [0, 1) with 53 random bits.
  double Uniform();
  // Fills out with Uniform draws, in order, under one hold of the lock: the
  // same values as that many Uniform calls, with no other task's draw between
  // them.
  void Uniforms(std::span<double> out);

  // Draws taken while the generator is held: the same values as Uniform
  // and Below, in order.
  class Held {
   public:
    double Uniform();
    std::int64_t Below(std::int64_t n);

   private:
    friend class Rand;
    explicit Held(Rand& r) : r_(r) {}
    Rand& r_;
  };
  // Runs fn(Held&) under one hold of the lock, so that a run of draws whose
  // length depends on the draws costs no lock per draw and no other task's
  // draw comes between them. fn must be short and must not draw through
  // any other function of this generator (it would wait for itself).
  template <class F>
  decltype(auto) WithHeld(F&& fn) {
    std::lock_guard lock(mu_);
    Held h(*this);
    return fn(h);
  }

 private:
  // The generator's lock. Every draw takes it, so it is built for holds of
  // a few instructions: taking it free and giving it back with no task
  // waiting are one atomic operation each, inline. A task that finds it
  // taken sleeps on it until woken (it never spins, so tasks that share a
  // core hand it over without burning their time slices).
  class drawLock {
   public:
    void lock() {
      int seen = free;
      if (!state_.compare_exchange_strong(seen, held, std::memory_order_acquire)) lockSlow(seen);
    }
    void unlock() {
      if (state_.exchange(free, std::memory_order_release) == contended) state_.notify_one();
    }

   private:
    static constexpr int free = 0;
    static constexpr int held = 1;
    // Held, and a task may be asleep waiting for it.
    static constexpr int contended = 2;

    void lockSlow(int seen);

    std::atomic<int> state_{free};
  };

  std::uint64_t nextLocked();
  std::uint64_t belowLocked(std::uint64_t n);

  drawLock mu_;
  std::mt19937_64 gen_;
};

// The process-wide generator.
Rand& Global();
void Seed(std::int64_t seed);
std::int64_t Below(std::int64_t n);
double Uniform();
void Uniforms(std::span<double> out);

// The clock's nanoseconds since 1970 as a seed, moved on by one when an
// earlier call already handed out that value or a later one, so seeds taken
// one right after the other (on any task) always differ.
std::int64_t ClockSeed();

}  // namespace vorn::alg
