#include "textfmt/columns.h"

#include <algorithm>

#include "textfmt/utf8.h"

namespace tarvik::textfmt {
namespace {

std::size_t countRunes(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += DecodeRune(text, pos).width) ++count;
  return count;
}

}  // namespace

void ColumnAligner::Write(std::string_view text) {
  for (const char c : text) {
    if (c == '\t') {
      terminateCell();
    } else if (c == '\n') {
      terminateCell();
      lines_.emplace_back();
    } else {
      cell_ += c;
    }
  }
}

void ColumnAligner::Flush() {
  // An unterminated, empty last field adds no cell: "a\t" without a line break
  // leaves "a" as the last field rather than a padded cell.
  if (!cell_.empty()) terminateCell();
  std::vector<std::size_t> widths;
  format(0, lines_.size(), widths);
  lines_.assign(1, Line{});
}

void ColumnAligner::terminateCell() {
  const std::size_t width = countRunes(cell_);
  lines_.back().push_back(Cell{std::move(cell_), width});
  cell_.clear();
}

// Works column by column, left to right: the lines of a block share the widths of
// all columns to the left, so each block is formatted recursively one column
// deeper, and lines between blocks are written with the widths known so far.
void ColumnAligner::format(std::size_t line0, std::size_t line1, std::vector<std::size_t>& widths) {
  const std::size_t column = widths.size();
  // A line's last cell is its last field, which is in no column.
  const auto hasCell = [&](std::size_t line) { return column + 1 < lines_[line].size(); };
  std::size_t line = line0;
  while (line < line1) {
    if (!hasCell(line)) {
      ++line;
      continue;
    }
    writeLines(line0, line, widths);
    line0 = line;
    std::size_t width = 0;
    for (; line < line1 && hasCell(line); ++line) {
      width = std::max(width, lines_[line][column].width + padding_);
    }
    widths.push_back(width);
    format(line0, line, widths);
    widths.pop_back();
    line0 = line;
  }
  writeLines(line0, line1, widths);
}

void ColumnAligner::writeLines(std::size_t line0, std::size_t line1,
                               const std::vector<std::size_t>& widths) {
  for (std::size_t i = line0; i < line1; ++i) {
    const Line& line = lines_[i];
    for (std::size_t j = 0; j < line.size(); ++j) {
      out_ << line[j].text;
      if (j < widths.size()) out_ << std::string(widths[j] - line[j].width, ' ');
    }
    // The last buffered line is the text after the final line break.
    if (i + 1 < lines_.size()) out_ << '\n';
  }
}

}  // namespace tarvik::textfmt
