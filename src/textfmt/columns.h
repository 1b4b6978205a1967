#pragma once
// Tab-aligned columns, as in a terminal table: cells end with a tab, the text
// after a line's last tab is its last field and belongs to no column.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::textfmt {

/// Buffers tab-separated text and writes it aligned on Flush. A column is a run of
/// consecutive lines that have a cell at that position; its width is the most code
/// points among its cells plus the padding, so a column of empty cells is exactly
/// padding blanks wide. Cells are left-aligned and padded with blanks; the last
/// field of a line is written as it is. Only '\t' and '\n' are special.
class ColumnAligner {
 public:
  explicit ColumnAligner(std::ostream& out, std::size_t padding = 2)
      : out_(out), padding_(padding) {}

  /// Adds text; nothing reaches the output before Flush.
  void Write(std::string_view text);
  /// Writes everything buffered, aligned, and starts afresh. Text after the last
  /// line break is written without a line break.
  void Flush();

 private:
  struct Cell {
    std::string text;
    std::size_t width = 0;  // in code points
  };
  using Line = std::vector<Cell>;

  void terminateCell();
  void format(std::size_t line0, std::size_t line1, std::vector<std::size_t>& widths);
  void writeLines(std::size_t line0, std::size_t line1, const std::vector<std::size_t>& widths);

  std::ostream& out_;
  std::size_t padding_;
  std::vector<Line> lines_{Line{}};  // the last entry is the line being written
  std::string cell_;                 // the open cell of that line
};

}  // namespace tarvik::textfmt
