// The results model's texts for the host's exports: the table number format.
#include "analysis/results_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Cardyx::FormatTableNumber;

TEST(FormatTableNumber, NineSignificantDigitsAtMostAndEmptyForNoValue) {
  const std::vector<std::pair<double, std::string>> cases = {
      {56.27609531234, "56.2760953"},  // rounded to 9 significant digits
      {0.1, "0.1"},                    // no padding
      {-2.5, "-2.5"},
      {0.0, "0"},
      {1e-05, "1e-05"},
      {123456789012.0, "1.23456789e+11"},
      {570.0, "570"},
      {std::nan(""), ""},
      {INFINITY, ""},
      {-INFINITY, ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatTableNumber(value), text) << value;
}

}  // namespace
