// window_sums.h — weighted sums of a sliding window over float samples (FIR filtering).
#pragma once

namespace Qor {

// out[i] = float(S_i · factor), or float(S_i / factor) when `divide`, for i = 0 … n − 1, where
// S_i = Σ w[k] · x[i + k] over k = 0 … width − 1, each product in double and the products added
// in that order: the same doubles a plain loop per output gives. x holds n + width − 1 values.
// Several outputs are summed side by side (vector instructions; AVX2 where the processor has it).
void WindowSums(const float* x, long n, const double* w, long width, double factor, bool divide,
                float* out);

}  // namespace Qor
