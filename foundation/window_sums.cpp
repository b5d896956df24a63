// window_sums.cpp — sliding-window sums, several outputs at a time.
#include "foundation/window_sums.h"

namespace Qor {

namespace {

// Outputs summed together: a fixed-size, branch-free inner body that the compiler turns into
// vector instructions.
constexpr long kBlock = 16;

// Where the processor has AVX2 the same loops run four doubles wide instead of two. Each output's
// sum still adds the same products in the same order, so the results are identical.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define QOR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QOR_VECTOR_CLONES
#endif

QOR_VECTOR_CLONES void BlockSums(const float* x, long blocks, const double* w, long width,
                                 double* sums) {
  for (long b = 0; b < blocks; ++b) {
    const float* xb = x + b * kBlock;
    double sum[kBlock] = {};
    for (long k = 0; k < width; ++k) {
      const double wk = w[k];
      const float* xk = xb + k;
      for (long j = 0; j < kBlock; ++j) sum[j] += wk * static_cast<double>(xk[j]);
    }
    for (long j = 0; j < kBlock; ++j) sums[b * kBlock + j] = sum[j];
  }
}

float Finish(double sum, double factor, bool divide) {
  return static_cast<float>(divide ? sum / factor : sum * factor);
}

}  // namespace

void WindowSums(const float* x, long n, const double* w, long width, double factor, bool divide,
                float* out) {
  const long blocks = n > 0 ? n / kBlock : 0;
  double sums[kBlock];
  for (long b = 0; b < blocks; ++b) {
    BlockSums(x + b * kBlock, 1, w, width, sums);
    for (long j = 0; j < kBlock; ++j) out[b * kBlock + j] = Finish(sums[j], factor, divide);
  }
  for (long i = blocks * kBlock; i < n; ++i) {
    double sum = 0;
    for (long k = 0; k < width; ++k) sum += w[k] * static_cast<double>(x[i + k]);
    out[i] = Finish(sum, factor, divide);
  }
}

}  // namespace Qor
