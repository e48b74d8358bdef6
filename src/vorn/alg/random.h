// Random numbers that reproduce: mt19937_64 (whose output the standard fixes;
// Mt64 makes the same words a block at a time) with our own reductions to integers and floats
// (std::*_distribution output differs between library versions).
//
// The engine draws from one process-wide generator, seeded at start-up with
// Seed; tests seed it to get fixed draws. Ranges and other owners of a
// private stream make a Rand of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "vorn/alg/mt64.h"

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
    double Uniform() { return toUniform(r_.nextLocked()); }
    std::int64_t Below(std::int64_t n) {
      if (n <= 0) return 0;
      return static_cast<std::int64_t>(r_.belowLocked(static_cast<std::uint64_t>(n)));
    }

   private:
    friend class Rand;
    explicit Held(Rand& r) : r_(r) {}
    Rand& r_;
  };
  // The draws of a long loop under a hold, with the generator's place kept
  // in the Run (see Mt64::Reader): the same values as the Held's Uniform and
  // Below, in order. While a Run is alive, draw only through it.
  class Run {
   public:
    explicit Run(Held& h) : r_(h.r_), words_(h.r_.gen_) {}
    double Uniform() { return toUniform(words_()); }
    // Uniform() < num / 2^log2Den, the same draw and the same answer,
    // worked out on the draw's bits (exact while num < 2^(11 + log2Den)).
    bool UniformBelow(std::uint64_t num, unsigned log2Den) {
      return (words_() >> 11) < (num << (53 - log2Den));
    }
    std::int64_t Below(std::int64_t n) {
      if (n <= 0) return 0;
      const auto u = static_cast<std::uint64_t>(n);
      if ((u & (u - 1)) == 0) return static_cast<std::int64_t>(words_() & (u - 1));
      words_.Settle();
      const auto v = r_.belowOtherLocked(u);
      words_.Resume();
      return static_cast<std::int64_t>(v);
    }

   private:
    Rand& r_;
    Mt64::Reader words_;
  };
  // Runs fn(Held&) under one hold of the lock, so that a run of draws whose
  // length depends on the draws costs no lock per draw and no other task's
  // draw comes between them. fn must be short and must not draw through
  // any other function of this generator (it would wait for itself).
  template <class F>
  decltype(auto) WithHeld(F&& fn) {
    Held h(*this);
    return locked([&] { return fn(h); });
  }

  // The generator held by one task for a run of calls, from Hold() until
  // the Holding goes: that task's draws (through any function of the
  // generator, also from code that only knows it as a Rand&) take no lock
  // of their own, and no other task's draw comes between them. For long runs
  // of draws in a loop; the holder must not wait for another task while it
  // holds the generator. A hold taken while the task already holds it does
  // nothing.
  class [[nodiscard]] Holding {
   public:
    ~Holding() {
      if (r_ == nullptr) return;
      r_->holder_.store(std::thread::id(), std::memory_order_relaxed);
      r_->mu_.unlock();
    }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

   private:
    friend class Rand;
    explicit Holding(Rand* r) : r_(r) {}
    Rand* r_;
  };
  Holding Hold() {
    if (heldHere()) return Holding(nullptr);
    mu_.lock();
    holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return Holding(this);
  }

 private:
  // True when the calling task holds the generator through Hold. Only the
  // holder stores its own id and it clears it before letting go, so a task
  // sees its id here exactly while it holds the generator.
  bool heldHere() const {
    return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  // Runs fn under the lock, or straight away for the task that holds it.
  template <class F>
  decltype(auto) locked(F&& fn) {
    if (heldHere()) return fn();
    std::lock_guard lock(mu_);
    return fn();
  }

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

  // A uniform number in [0, 1) from the top 53 of 64 random bits.
  static double toUniform(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
  }
  std::uint64_t nextLocked() { return gen_(); }
  std::uint64_t belowLocked(std::uint64_t n) {
    // A power of two divides 2^64: nothing is rejected and r % n is the low
    // bits, without the two divisions.
    if ((n & (n - 1)) == 0 && n != 0) return nextLocked() & (n - 1);
    return belowOtherLocked(n);
  }
  // belowLocked for 0 (2^64) and bounds that are not powers of two.
  std::uint64_t belowOtherLocked(std::uint64_t n);

  drawLock mu_;
  std::atomic<std::thread::id> holder_{};
  Mt64 gen_;
  // The rejection threshold of the last bound below a non-power of two, kept
  // under the lock: loops draw below one bound many times over.
  std::uint64_t thresholdOf_ = 0;
  std::uint64_t threshold_ = 0;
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
