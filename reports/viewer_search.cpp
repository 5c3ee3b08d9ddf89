#include "reports/viewer_search.h"

#include <algorithm>

namespace viewer {

std::string capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = capital(c);
  return out;
}

CapitalsPattern::CapitalsPattern(std::string upper) : text_(std::move(upper)) {
  // Horspool's skip table over capitals: a byte and its small letter skip alike.
  const size_t m = text_.size();
  const uint8_t longest = static_cast<uint8_t>(std::min<size_t>(m, 255));
  shift_.fill(longest);
  for (size_t j = 0; j + 1 < m; ++j) {
    const uint8_t s = static_cast<uint8_t>(std::min<size_t>(m - 1 - j, 255));
    const unsigned char c = static_cast<unsigned char>(text_[j]);
    shift_[c] = s;
    if (c >= 'A' && c <= 'Z') shift_[c - 'A' + 'a'] = s;
  }
}

size_t CapitalsPattern::findIn(std::string_view bytes) const {
  const size_t m = text_.size();
  if (m == 0 || bytes.size() < m) return std::string_view::npos;
  const char* p = bytes.data();
  const char last = text_[m - 1];
  const size_t stop = bytes.size() - m;
  for (size_t i = 0; i <= stop;) {
    const char c = p[i + m - 1];
    if (capital(c) == last) {
      size_t j = 0;
      while (j + 1 < m && capital(p[i + j]) == text_[j]) ++j;
      if (j + 1 >= m) return i;
    }
    i += shift_[static_cast<unsigned char>(c)];
  }
  return std::string_view::npos;
}

bool LineScan::holds(const Line& line, const LineReader& reader) {
  const int64_t m = static_cast<int64_t>(pattern_.size());
  const int64_t lineEnd = line.end();
  for (;;) {
    if (candidate_ < 0) {
      // No start inside this line is left untested: the line has no match.
      if (std::max(scannedTo_, line.place.offset) > lineEnd - m) return false;
      const int64_t from = std::max(scannedTo_, line.place.offset);
      const std::string_view ahead = reader.bufferedFrom(from);
      const size_t at = pattern_.findIn(ahead);
      if (at == std::string_view::npos) {
        // The buffer holds the whole line, so every start in it has now been tested.
        scannedTo_ = from + static_cast<int64_t>(ahead.size()) - m + 1;
        return false;
      }
      candidate_ = from + static_cast<int64_t>(at);
    }
    if (candidate_ < line.place.offset) {
      // A match in bytes that belong to no numbered line (a line end): look on after it.
      scannedTo_ = candidate_ + 1;
      candidate_ = -1;
      continue;
    }
    if (candidate_ >= lineEnd) return false;  // the match lies in a later line
    if (candidate_ + m <= lineEnd) {
      scannedTo_ = candidate_ + 1;
      candidate_ = -1;
      return true;
    }
    // The match runs past the end of this line (a long line split here): not a match in it.
    scannedTo_ = candidate_ + 1;
    candidate_ = -1;
  }
}

}  // namespace viewer
