// nearly_equal.h — the one tolerance by which doubles count as equal when settings or results are
// compared.
#pragma once

// True when a == b; when |a| and |b| are both below 1e-32; or when |a - b| / min(|a|, |b|) < 1e-13.
// NaN equals nothing (not even NaN); 0 against any value of magnitude 1e-32 or more is false.
bool NearlyEqual(double a, double b);

// The double rule of settings (the setters' change test and the model diff): NearlyEqual, or
// both NaN with the same bit pattern, so an empty field (EmptyNumber) or an unparsable one
// (InvalidNumber) is unchanged when compared with itself. Different NaN patterns are unequal.
bool SameSettingDouble(double a, double b);
// Exact equality, or both NaN with the same bit pattern (elements of double sequences and
// matrices of settings).
bool SameExactDouble(double a, double b);
