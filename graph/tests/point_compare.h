// point_compare.h — points compare by their coordinates in the graph tests' expectations (for
// display-list assertions) and print as "(x, y)".
#pragma once
#include <ostream>

#include "platform/base/windef.h"

inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline void PrintTo(const POINT& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
