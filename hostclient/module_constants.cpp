/*
 * Builds the matrix once, on the first call, and returns the same object from then on.
 */
#include "hostclient/module_constants.h"

#include <cmath>

namespace ModuleConstants {

const ColourMatrix& GreyedImageColourMatrix() {
  static const ColourMatrix matrix = [] {
    const float angle38 = 0.6632251157578453f;
    const float angle45 = 3.14159265358979323846f / 4.0f;
    const float a = 0.4f * std::cos(angle38) * std::cos(angle45);
    const float b = 0.4f * std::cos(angle38) * std::sin(angle45);
    const float c = 0.4f * std::sin(angle38);
    ColourMatrix m{};
    // Equal rows weigh the three inputs alike: with a and b about 0.223 and c about 0.246, black
    // becomes 0.4 throughout and white about 1.07, 1.07, 1.14.
    for (int row = 0; row < 3; ++row) m[row] = {a, b, c, 0.0f, 0.0f};
    m[3] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    m[4] = {0.4f, 0.4f, 0.4f, 0.0f, 1.0f};
    return m;
  }();
  return matrix;
}

}  // namespace ModuleConstants
