// The viewer's search: a text looked for in lines turned into capitals (a to z), scanned over
// whole buffers of the report rather than line by line, so a search through a large report
// costs about one pass at memory speed. Pure computation over the bytes it is given.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/viewer_lines.h"

namespace viewer {

// The capital of a byte: a to z become A to Z, every other byte stays.
inline char capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string capitals(std::string_view text);

// A text to find (not empty, in capitals), with its skip table.
class CapitalsPattern {
 public:
  explicit CapitalsPattern(std::string upper);
  size_t size() const { return text_.size(); }
  // The first position in `bytes` where the pattern starts, compared in capitals, or npos.
  size_t findIn(std::string_view bytes) const;

 private:
  bool matchesAt(const char* p) const;  // at least size() bytes at p

  std::string text_;
  std::array<uint8_t, 256> shift_{};
};

// Follows the lines of a reader one by one and tells which holds the pattern, scanning the
// reader's buffer ahead of the lines so that lines without a match cost nothing but their
// count. Positions are file positions, so the lines may come from one reader and then go on
// from another at the place where the first stopped.
class LineScan {
 public:
  explicit LineScan(const CapitalsPattern& pattern) : pattern_(pattern) {}
  // Whether `line`, just read by `reader`, holds the pattern.
  bool holds(const Line& line, const LineReader& reader);
  // Looks for the next match in the reader's buffer from file position `from` on, unless
  // one is known already.
  void lookAhead(const LineReader& reader, int64_t from);
  // Lines that end (line end included) at or before this position hold no match: they may
  // be passed over unread.
  int64_t clearUntil() const { return candidate_ >= 0 ? candidate_ : scannedTo_; }

 private:
  const CapitalsPattern& pattern_;
  int64_t candidate_ = -1;  // the next position where the pattern starts, -1 none known
  int64_t scannedTo_ = 0;   // every start before this has been tested
};

}  // namespace viewer
