// The viewer's lines: how the bytes of a report file become numbered screen lines, read in
// large blocks straight from the file. A LineReader owns only its buffer; the file
// descriptor is its caller's. Read errors set the runtime's error state (90) and end the
// lines as the end of the file would; nothing throws.
//
// What a line is:
//   - a line ends at LF; a CR just before the LF (and a CR that ends the file) is part of
//     the line end. Any other byte, control characters included, is text.
//   - a line longer than 255 characters is split: each further 255 characters are the next
//     line, so no byte of the report is hidden.
//   - the last bytes of a file without a final line end are a line; a file that ends with a
//     line end has no empty line after it.
//   - a blank line (nothing but blanks) that follows two blank lines gets no number: runs of
//     more than two blank lines show as two. Line numbers count from 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace viewer {

constexpr size_t LineWidth = 255;

// Where a line starts and what the reader has to know to go on from there: the line's byte
// position, its number and the count of blank lines just before it.
struct LinePlace {
  int64_t offset = 0;
  int64_t number = 1;
  uint8_t blanks = 0;
};

struct Line {
  LinePlace place;
  std::string_view text;  // in the reader's buffer, valid until its next read
  int64_t end() const { return place.offset + static_cast<int64_t>(text.size()); }
};

class LineReader {
 public:
  // A reader of `fd` with a buffer of `bufferSize` bytes (at least a few lines' worth).
  LineReader(int fd, size_t bufferSize);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Goes to a place taken from a line read earlier (the next line read is that line).
  void start(const LinePlace& at);
  // The next numbered line. False at the end of the file or on a read error (error state
  // set; clear after a normal end).
  bool next(Line& line);
  // Reads on without handing out the lines, as fast as the bytes come: until line `last` has
  // been read, or up to the first line that reaches past file position `stopAt` (with its
  // line end), which is left to be read next. The place of every line numbered
  // 1 + k * `stride` read on the way is appended to `places`. False when the file ended
  // first (or a read failed: error state set).
  bool skip(int64_t last, int64_t stopAt, int64_t stride, std::vector<LinePlace>& places);
  // The number the next line will have, and where the bytes after the last line read begin.
  int64_t nextNumber() const { return number_; }
  int64_t nextOffset() const { return base_ + static_cast<int64_t>(pos_); }

  // Called with the number of bytes each time the buffer is refilled from the file (a long
  // read polls the keyboard and keeps the screen current through it).
  void onRefill(std::function<void(size_t bytes)> hook) { onRefill_ = std::move(hook); }

  // The buffered bytes from file position `from` to the end of the buffer (empty when `from`
  // is outside it); the search scans them before the lines are taken.
  std::string_view bufferedFrom(int64_t from) const;

 private:
  bool fill(size_t wanted);  // at least `wanted` bytes after pos_, unless the file ends first

  int fd_;
  std::unique_ptr<char[]> buf_;
  size_t size_;
  int64_t base_ = 0;  // file position of buf_[0]
  size_t pos_ = 0, end_ = 0;
  bool atEof_ = false;  // nothing after buf_[end_) in the file
  int64_t number_ = 1;  // number of the next line
  uint8_t blanks_ = 0;  // blank lines just read
  std::function<void(size_t)> onRefill_;
};

}  // namespace viewer
