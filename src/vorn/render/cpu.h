// What the processor running the program offers the pixel loops beyond the
// build's baseline. On x86-64, VORN_HAS_AVX2_PATH is defined and hasAvx2
// tells whether the loops written for AVX2 may run.
#pragma once

#if defined(__x86_64__)
#define VORN_HAS_AVX2_PATH 1

namespace vorn::render {

inline const bool hasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace vorn::render
#endif
