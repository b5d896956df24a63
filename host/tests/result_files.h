// result_files.h — the numbers of loops.tsv and relations.txt, for the tests that compare them.
// A column is found by its name: the header's text before any " [" (a unit in brackets). An
// empty cell reads as NaN.
#pragma once
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ResultFiles {

struct LoopTable {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;

  std::size_t Column(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    throw std::out_of_range("loops.tsv has no column " + name);
  }
  double At(std::size_t row, const std::string& name) const { return rows.at(row)[Column(name)]; }
};

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    cells.push_back(line.substr(start, tab - start));
  cells.push_back(line.substr(start));
  return cells;
}

inline LoopTable ReadLoopTable(const std::filesystem::path& path) {
  std::ifstream file(path);
  LoopTable table;
  std::string line;
  if (!std::getline(file, line)) return table;
  for (const std::string& cell : SplitTabs(line))
    table.names.push_back(cell.substr(0, cell.find(" [")));
  while (std::getline(file, line)) {
    std::vector<double> row;
    for (const std::string& cell : SplitTabs(line))
      row.push_back(cell.empty() ? NAN : std::stod(cell));
    row.resize(table.names.size(), NAN);
    table.rows.push_back(std::move(row));
  }
  return table;
}

// The rows of loops.tsv as their texts, the header dropped, each split at its tabs.
inline std::vector<std::vector<std::string>> ReadLoopRowTexts(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  if (!std::getline(file, line)) return rows;
  while (std::getline(file, line)) rows.push_back(SplitTabs(line));
  return rows;
}

// relations.txt: each line "RELATION: EQUATION; key=value [unit] ...; r2=... n=..." gives
// "RELATION key" = value ("r2=not computable": NaN); a relation that could not be computed gives
// nothing.
inline std::map<std::string, double> ReadRelations(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::map<std::string, double> values;
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string relation = line.substr(0, colon);
    std::istringstream fields(line.substr(colon + 1));
    std::string field;
    while (fields >> field) {
      const std::size_t equals = field.find('=');
      // "key=value" fields only: an equation's " = " and its terms are skipped.
      if (equals == std::string::npos || equals == 0 || equals + 1 == field.size()) continue;
      // "r2=not computable" reads as NaN.
      const std::string value = field.substr(equals + 1);
      values[relation + " " + field.substr(0, equals)] =
          value == "not" ? NAN : std::stod(value);
    }
  }
  return values;
}

}  // namespace ResultFiles
