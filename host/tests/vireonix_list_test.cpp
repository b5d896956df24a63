// `vireonix --list`: the built command loads the module and prints what it registered.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(VireonixList, PrintsTheThirtyCommandsInRegistrationOrder) {
  FILE* pipe = popen("'" VIREONIX_PATH "' --list", "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);

  std::vector<std::string> names;
  std::vector<unsigned> numbers;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("command\t", 0) != 0) continue;
    const size_t tab = line.find('\t', 8);
    numbers.push_back(static_cast<unsigned>(std::stoul(line.substr(8, tab - 8), nullptr, 16)) &
                      0xFFFF);
    names.push_back(line.substr(tab + 1));
  }
  const std::vector<unsigned> expectedNumbers = {287, 286, 285, 284, 289, 288, 283, 282, 281, 280,
                                                 276, 274, 273, 272, 267, 266, 265, 264, 269, 268,
                                                 271, 270, 263, 262, 261, 260, 259, 258, 257, 256};
  EXPECT_EQ(numbers, expectedNumbers);
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "SetShowESPointsType");
  EXPECT_EQ(names[4], "SetCardyxMagnitudeValueFromSel");
  EXPECT_EQ(names.back(), "AddSelToCardyxCuvetteCalibration");
}

}  // namespace
