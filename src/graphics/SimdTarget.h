#pragma once
// Functions between these marks are compiled for AVX2 (the callers choose them at run time); GCC
// and clang spell the region differently.
#if defined(__clang__)
#define KELVARRA_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define KELVARRA_AVX2_END _Pragma("clang attribute pop")
#else
#define KELVARRA_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define KELVARRA_AVX2_END _Pragma("GCC pop_options")
#endif
