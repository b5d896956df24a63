// nearly_equal.h — the one tolerance by which doubles count as equal when settings or results are
// compared.
#pragma once

// True when a == b; when |a| and |b| are both below 1e-32; or when |a - b| / min(|a|, |b|) < 1e-13.
// NaN equals nothing (not even NaN); 0 against any value of magnitude 1e-32 or more is false.
bool NearlyEqual(double a, double b);
