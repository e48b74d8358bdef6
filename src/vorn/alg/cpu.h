// What the processor running the program offers the inner loops (pixels,
// sound transforms) beyond the build's baseline. On x86-64,
// VORN_HAS_AVX2_PATH is defined and hasAvx2 tells whether the loops written
// for AVX2 may run. The check runs once, at start-up; processor-specific
// paths are chosen by it rather than by target_clones or ifunc, whose
// resolvers run before the sanitizer runtimes are set up.
#pragma once

#if defined(__x86_64__)
#define VORN_HAS_AVX2_PATH 1

namespace vorn::alg {

inline const bool hasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace vorn::alg
#endif
