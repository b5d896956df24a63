// window_sums.cpp — sliding-window sums, several outputs at a time.
#include "foundation/window_sums.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Qor {

namespace {

// Outputs are summed in blocks of kBlock side by side, each block's sums held in vector
// registers for the whole window (a block whose sums live in memory waits on a store and a load
// for every tap). The samples are first widened to double a chunk at a time (exact), so each tap
// costs one load, one multiplication and one addition per four outputs. Each output's sum still
// adds the same products in the same order as a plain loop, from +0, so the results are
// identical on every path; no path may contract a product and a sum into one rounding.
using Double4 = double __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));

// Outputs per chunk: the widened samples of a chunk stay in the first-level cache.
constexpr long kChunk = 1024;

// kBlock outputs from the widened samples xd: out[j] = float(S_j · factor) or float(S_j / factor).
template <long kBlock>
[[gnu::always_inline]] inline void SumBlock(const double* xd, const double* w, long width,
                                            double factor, bool divide, float* out) {
  constexpr long kVectors = kBlock / 4;
  Double4 sum[kVectors] = {};
  for (long k = 0; k < width; ++k) {
    const double wk = w[k];
    const double* xk = xd + k;
#pragma GCC unroll 8
    for (long j = 0; j < kVectors; ++j) {
      Double4 x4;
      std::memcpy(&x4, xk + 4 * j, sizeof x4);
      sum[j] += wk * x4;
    }
  }
#pragma GCC unroll 8
  for (long j = 0; j < kVectors; ++j) {
    const Double4 scaled = divide ? sum[j] / factor : sum[j] * factor;
    const Float4 narrowed = __builtin_convertvector(scaled, Float4);
    std::memcpy(out + 4 * j, &narrowed, sizeof narrowed);
  }
}

// The outputs 0 … n − 1 (n >= kBlock) of the widened samples xd: whole blocks, then one block
// ending at the last output (it repeats a few outputs with identical sums).
template <long kBlock>
[[gnu::always_inline]] inline void SumBlocks(const double* xd, long n, const double* w, long width,
                                             double factor, bool divide, float* out) {
  long i = 0;
  for (; i + kBlock <= n; i += kBlock) SumBlock<kBlock>(xd + i, w, width, factor, divide, out + i);
  if (i < n) {
    i = n - kBlock;
    SumBlock<kBlock>(xd + i, w, width, factor, divide, out + i);
  }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
// Eight four-wide sums where the processor has AVX2 (sixteen registers of four doubles), four
// (as pairs of two-wide registers) otherwise. AVX2 alone brings no fused multiply-add.
__attribute__((target("avx2"))) void SumBlocksAvx2(const double* xd, long n, const double* w,
                                                   long width, double factor, bool divide,
                                                   float* out) {
  SumBlocks<32>(xd, n, w, width, factor, divide, out);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void SumBlocksAny(const double* xd, long n, const double* w, long width, double factor, bool divide,
                  float* out) {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
  if (n >= 32 && HasAvx2()) return SumBlocksAvx2(xd, n, w, width, factor, divide, out);
#endif
  SumBlocks<16>(xd, n, w, width, factor, divide, out);
}

float Finish(double sum, double factor, bool divide) {
  return static_cast<float>(divide ? sum / factor : sum * factor);
}

}  // namespace

void WindowSums(const float* x, long n, const double* w, long width, double factor, bool divide,
                float* out) {
  if (n <= 0) return;
  long i = 0;
  if (n >= 16 && width > 0) {
    // The widened samples of one chunk; kept per thread, so a call allocates only when it needs
    // a longer chunk than any before on its thread.
    thread_local std::vector<double> widened;
    for (; i < n; i += kChunk) {
      const long count = std::min(kChunk, n - i);
      // A short last chunk starts earlier so that it holds a whole block; the outputs it repeats
      // come out the same.
      const long start = count >= 16 ? i : n - 16;
      const long outputs = std::max(count, 16L);
      const std::size_t samples = static_cast<std::size_t>(outputs + width - 1);
      if (widened.size() < samples) widened.resize(samples);
      std::copy(x + start, x + start + static_cast<long>(samples), widened.begin());
      SumBlocksAny(widened.data(), outputs, w, width, factor, divide, out + start);
    }
    return;
  }
  for (; i < n; ++i) {
    double sum = 0;
    for (long k = 0; k < width; ++k) sum += w[k] * static_cast<double>(x[i + k]);
    out[i] = Finish(sum, factor, divide);
  }
}

}  // namespace Qor
