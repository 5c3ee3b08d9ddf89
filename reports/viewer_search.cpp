#include "reports/viewer_search.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool CapitalsPattern::matchesAt(const char* p) const {
  for (size_t j = 0; j < text_.size(); ++j)
    if (capital(p[j]) != text_[j]) return false;
  return true;
}

size_t CapitalsPattern::findIn(std::string_view bytes) const {
  const size_t m = text_.size();
  if (m == 0 || bytes.size() < m) return std::string_view::npos;
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen starts at a time: the first and the last character of the text compared at
  // once (a letter with its small letter: they differ only in bit 5), and only starts where
  // both agree compared in full.
  auto folded = [](char c, __m128i& orBits, __m128i& equal) {
    const bool letter = c >= 'A' && c <= 'Z';
    orBits = _mm_set1_epi8(letter ? 0x20 : 0);
    equal = _mm_set1_epi8(letter ? static_cast<char>(c | 0x20) : c);
  };
  __m128i firstOr, firstEq, lastOr, lastEq;
  folded(text_.front(), firstOr, firstEq);
  folded(text_.back(), lastOr, lastEq);
  for (; i + m - 1 + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstOr), firstEq),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, lastOr), lastEq));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(both));
    while (mask != 0) {
      const size_t k = static_cast<size_t>(__builtin_ctz(mask));
      if (matchesAt(p + i + k)) return i + k;
      mask &= mask - 1;
    }
  }
  for (; i + m <= n; ++i)
    if (matchesAt(p + i)) return i;
  return std::string_view::npos;
#else
  // Horspool over capitals: a byte and its small letter skip alike.
  const char last = text_[m - 1];
  const size_t stop = n - m;
  while (i <= stop) {
    const char c = p[i + m - 1];
    if (capital(c) == last && matchesAt(p + i)) return i;
    i += shift_[static_cast<unsigned char>(c)];
  }
  return std::string_view::npos;
#endif
}

void LineScan::lookAhead(const LineReader& reader, int64_t from) {
  if (candidate_ >= 0) return;
  const int64_t m = static_cast<int64_t>(pattern_.size());
  from = std::max(scannedTo_, from);
  const std::string_view ahead = reader.bufferedFrom(from);
  const size_t at = pattern_.findIn(ahead);
  if (at == std::string_view::npos) {
    scannedTo_ = std::max(scannedTo_, from + static_cast<int64_t>(ahead.size()) - m + 1);
  } else {
    candidate_ = from + static_cast<int64_t>(at);
  }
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
        scannedTo_ = std::max(scannedTo_, from + static_cast<int64_t>(ahead.size()) - m + 1);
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
