/*
 * Moves the 64-bit Mersenne Twister state on a whole block at a time and tempers the block into an
 * output buffer. It does this either through a scalar loop or through an AVX2 loop that handles
 * four words per step, and both must give identical words. Mt64Block picks the loop. refill calls
 * it with the start-up processor check and rewinds the draw position. Seed fills the state and
 * sets the position to the end, so the first draw refills.
 */
#include "vorn/alg/mt64.h"

#include "vorn/alg/cpu.h"

#if defined(VORN_HAS_AVX2_PATH)
#include <immintrin.h>
#endif

namespace vorn::alg {

namespace {

constexpr std::size_t n = Mt64::StateWords;
constexpr std::size_t m = 156;
constexpr std::uint64_t upperMask = 0xFFFFFFFF80000000ULL;
constexpr std::uint64_t lowerMask = 0x7FFFFFFFULL;
constexpr std::uint64_t matrixA = 0xB5026F5AA96619E9ULL;
constexpr std::uint64_t temperD = 0x5555555555555555ULL;
constexpr std::uint64_t temperB = 0x71D67FFFEDA60000ULL;
constexpr std::uint64_t temperC = 0xFFF7EEE000000000ULL;

// The next value of a state word from itself, the word after it and the
// word m places on (wrapping).
inline std::uint64_t twist(std::uint64_t cur, std::uint64_t next, std::uint64_t far) {
  const std::uint64_t y = (cur & upperMask) | (next & lowerMask);
  // 0 - (y & 1) is all ones when y is odd and zero otherwise, so the constant is xored in only for
  // odd y, with no branch.
  return far ^ (y >> 1) ^ ((0 - (y & 1)) & matrixA);
}

inline std::uint64_t temper(std::uint64_t z) {
  z ^= (z >> 29) & temperD;
  z ^= (z << 17) & temperB;
  z ^= (z << 37) & temperC;
  return z ^ (z >> 43);
}

// Words 0..n-m-1 take their far word from the old second half; the rest
// from the new first half, n-m places back, which is always at least four
// words behind: blocks of four never read a word they write.
void blockPlain(std::uint64_t* s, std::uint64_t* out) {
  std::size_t k = 0;
  for (; k < n - m; ++k) s[k] = twist(s[k], s[k + 1], s[k + m]);
  for (; k < n - 1; ++k) s[k] = twist(s[k], s[k + 1], s[k - (n - m)]);
  // The last word's next word wraps to s[0], which is already new, and its far word s[m - 1] is
  // new as well.
  s[n - 1] = twist(s[n - 1], s[0], s[m - 1]);
  for (k = 0; k < n; ++k) out[k] = temper(s[k]);
}

#if defined(VORN_HAS_AVX2_PATH)

__attribute__((target("avx2"))) inline __m256i twist4(const std::uint64_t* cur,
                                                      const std::uint64_t* far) {
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur));
  const __m256i nx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + 1));
  const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far));
  const __m256i y =
      _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi64x(static_cast<long long>(upperMask))),
                      _mm256_and_si256(nx, _mm256_set1_epi64x(static_cast<long long>(lowerMask))));
  // Lanes whose low bit is set compare equal and become all ones, the vector form of twist's
  // branch-free mask.
  const __m256i odd = _mm256_cmpeq_epi64(_mm256_and_si256(y, one), one);
  const __m256i mag = _mm256_and_si256(odd, _mm256_set1_epi64x(static_cast<long long>(matrixA)));
  return _mm256_xor_si256(f, _mm256_xor_si256(_mm256_srli_epi64(y, 1), mag));
}

__attribute__((target("avx2"))) inline __m256i temper4(__m256i z) {
  z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_srli_epi64(z, 29),
                                           _mm256_set1_epi64x(static_cast<long long>(temperD))));
  z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_slli_epi64(z, 17),
                                           _mm256_set1_epi64x(static_cast<long long>(temperB))));
  z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_slli_epi64(z, 37),
                                           _mm256_set1_epi64x(static_cast<long long>(temperC))));
  return _mm256_xor_si256(z, _mm256_srli_epi64(z, 43));
}

__attribute__((target("avx2"))) void blockAvx2(std::uint64_t* s, std::uint64_t* out) {
  static_assert((n - m) % 4 == 0 && n % 4 == 0);
  std::size_t k = 0;
  // Far words at k + m have not been rewritten yet; with n - m = 156 this loop stops exactly at k
  // = 156.
  for (; k < n - m; k += 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + k), twist4(s + k, s + k + m));
  }
  // The last full block ends before word n - 1, whose next word wraps.
  for (; k + 4 < n; k += 4) {
    // Vector blocks cover words 156 to 307. The block at 304 reads next words 305 to 308, and 308
    // still holds its old value, just as the scalar loop would see it.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + k), twist4(s + k, s + k - (n - m)));
  }
  // Words 308 to 310 finish one at a time, before the wrapping word.
  for (; k < n - 1; ++k) s[k] = twist(s[k], s[k + 1], s[k - (n - m)]);
  s[n - 1] = twist(s[n - 1], s[0], s[m - 1]);
  // Tempering waits until every word is new, and because n % 4 == 0 it needs no scalar tail.
  for (k = 0; k < n; k += 4) {
    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), temper4(z));
  }
}

#endif

}  // namespace

void Mt64Block(std::uint64_t* state, std::uint64_t* out, bool avx2) {
#if defined(VORN_HAS_AVX2_PATH)
  if (avx2) {
    blockAvx2(state, out);
    return;
  }
#else
  (void)avx2;
#endif
  blockPlain(state, out);
}

void Mt64::Seed(std::uint64_t seed) {
  state_[0] = seed;
  for (std::size_t i = 1; i < n; ++i) {
    // Each word is derived from the previous word and its index i.
    state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
  }
  // Marks the output as used up, so the next draw refills first.
  next_ = n;
}

void Mt64::refill() {
#if defined(VORN_HAS_AVX2_PATH)
  Mt64Block(state_.data(), out_.data(), hasAvx2);
#else
  Mt64Block(state_.data(), out_.data(), false);
#endif
  next_ = 0;
}

}  // namespace vorn::alg
