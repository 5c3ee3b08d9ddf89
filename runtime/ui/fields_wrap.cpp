// Line layout of a text box: greedy word wrap over a string, recomputed on every change
// (a memo is a few hundred characters, so there is nothing worth caching).
#include "runtime/ui/fields_state.h"

namespace rt {

std::vector<WrapLine> wrapText(std::string_view text, int width) {
  std::vector<WrapLine> lines;
  const int n = static_cast<int>(text.size());
  if (width < 1) width = 1;
  int p = 0;
  while (n - p > width) {
    // A blank just after a full line ends it (kept on it, past the edge, never shown);
    // otherwise the last blank within the width does.
    if (text[static_cast<size_t>(p + width)] == ' ') {
      lines.push_back({p, width + 1});
      p += width + 1;
      continue;
    }
    int brk = -1;
    for (int i = p + width - 1; i >= p; --i) {
      if (text[static_cast<size_t>(i)] == ' ') {
        brk = i;
        break;
      }
    }
    const int length = brk >= 0 ? brk - p + 1 : width;
    lines.push_back({p, length});
    p += length;
  }
  lines.push_back({p, n - p});
  if (lines.back().length >= width) lines.push_back({n, 0});
  return lines;
}

int wrapLineOf(const std::vector<WrapLine>& lines, int pos) {
  int line = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<size_t>(i)].start <= pos) line = i;
  }
  return line;
}

}  // namespace rt
