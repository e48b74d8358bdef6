// The 64-bit Mersenne Twister, word for word the output of std::mt19937_64
// (which the standard fixes), made a block of 312 words at a time: the
// state's next block and its tempered output are worked out together, with
// AVX2 where the processor has it, so that a draw is one load from the
// block. Rand's generator; loops that draw hundreds of thousands of numbers
// a frame (the effect overlay's fade pass) spend most of their time in the
// draws otherwise.
//
//   vorn::alg::Mt64 g(42);
//   std::uint64_t bits = g();   // == std::mt19937_64(42)()
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn::alg {

class Mt64 {
 public:
  static constexpr std::size_t StateWords = 312;

  explicit Mt64(std::uint64_t seed = 5489) { Seed(seed); }

  // Starts over from seed, as std::mt19937_64::seed does.
  void Seed(std::uint64_t seed);

  std::uint64_t operator()() {
    if (next_ == StateWords) refill();
    return out_[next_++];
  }

  // Draws through a place kept in the Reader instead of the generator, for
  // loops whose byte stores the compiler must assume may change the
  // generator (it would load the place again after each one): the same
  // words as operator(), in order. The generator takes the place back when
  // the Reader goes or at Settle; draw from it only through the Reader
  // until then (or after Settle and before Resume).
  class Reader {
   public:
    explicit Reader(Mt64& g) : g_(g), next_(g.out_.data() + g.next_) {}
    ~Reader() { Settle(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::uint64_t operator()() {
      if (next_ == g_.out_.data() + StateWords) [[unlikely]] {
        g_.refill();
        next_ = g_.out_.data();
      }
      return *next_++;
    }
    // Hands the place back to the generator, or takes it up again.
    void Settle() { g_.next_ = static_cast<std::size_t>(next_ - g_.out_.data()); }
    void Resume() { next_ = g_.out_.data() + g_.next_; }

   private:
    Mt64& g_;
    const std::uint64_t* next_;
  };

 private:
  void refill();

  std::array<std::uint64_t, StateWords> state_{};
  // The tempered output of state_; out_[next_] is the next draw.
  std::array<std::uint64_t, StateWords> out_{};
  std::size_t next_ = StateWords;
};

// Moves state on by one block and writes the block's tempered output to
// out, through the plain loop or, when avx2 is set (only where the
// processor has it), the AVX2 one: both give the same words. For tests.
void Mt64Block(std::uint64_t* state, std::uint64_t* out, bool avx2);

}  // namespace vorn::alg
