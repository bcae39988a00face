/*
 * Lays out rows of text cells in two passes: the first finds each column's widest cell, the second
 * pads to it.
 */
#include "text_table.h"

#include <algorithm>

namespace rdhtool {

std::size_t DisplayWidth(const std::string& text) noexcept {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes have the form 10xxxxxx, so "é" (C3 A9) counts once.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string TextTable::Render(std::size_t indent) const {
  std::vector<std::size_t> widths;
  for (const auto& row : rows_) {
    // Rows may differ in length, so this grows to the longest.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows_) {
    std::string line(indent, ' ');
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += "  ";
      // The unsigned subtraction can't wrap, as widths[i] is the maximum over these same cells.
      const std::string padding(widths[i] - DisplayWidth(row[i]), ' ');
      // Columns beyond the end of rightAligned_ are left-aligned.
      const bool right = i < rightAligned_.size() && rightAligned_[i];
      line += right ? padding + row[i] : row[i] + padding;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace rdhtool
