// Aligned columns for terminal output; widths count characters, not bytes.
#pragma once
#include <string>
#include <vector>

namespace rdhtool {

class TextTable {
 public:
  // Columns listed here are aligned to the right (numbers).
  explicit TextTable(std::vector<bool> rightAligned = {})
      : rightAligned_(std::move(rightAligned)) {}
  void AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  // Each row on a line, indented, the columns two spaces apart; trailing
  // spaces are cut.
  std::string Render(std::size_t indent) const;

 private:
  std::vector<bool> rightAligned_;
  std::vector<std::vector<std::string>> rows_;
};

// The number of characters of UTF-8 text (continuation bytes not counted).
std::size_t DisplayWidth(const std::string& text) noexcept;

}  // namespace rdhtool
