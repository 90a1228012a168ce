#pragma once
#include <atomic>

// Functions between these marks are compiled for AVX2 (the callers choose them at run time); GCC
// and clang spell the region differently.
#if defined(__clang__)
#define KELVARRA_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define KELVARRA_AVX2_END _Pragma("clang attribute pop")
#else
#define KELVARRA_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define KELVARRA_AVX2_END _Pragma("GCC pop_options")
#endif

namespace Vrim {

// Whether the fillers take their AVX2 spans: the processor has AVX2 and they are not switched
// off (SetRasterSimdEnabled). The pictures are the same either way.
extern std::atomic<bool> gRasterAvx2;
bool RasterAvx2Present();

} // namespace Vrim
