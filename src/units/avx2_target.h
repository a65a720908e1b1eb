// Code between VORLET_AVX2_BEGIN and VORLET_AVX2_END is compiled for AVX2 and popcnt whatever
// the build's baseline, so that one portable binary carries it; callers pick it at run time
// where the CPU has both.
#pragma once

#if defined(__clang__)
#define VORLET_AVX2_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,popcnt\"))), apply_to = function)")
#define VORLET_AVX2_END _Pragma("clang attribute pop")
#else
#define VORLET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,popcnt\")")
#define VORLET_AVX2_END _Pragma("GCC pop_options")
#endif
