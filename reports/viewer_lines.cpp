#include "reports/viewer_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

#include "runtime/base/errors.h"

namespace viewer {
namespace {

// A line piece and its line end fit in this many bytes: 255 characters, CR, LF.
constexpr size_t PieceWindow = LineWidth + 2;

// The newlines of a buffer, found a block at a time and handed out in order. The bytes from
// `end` on are not the buffer's: a newline there counts as none.
constexpr size_t NewlineBlock = 16;

class NewlineScan {
 public:
  NewlineScan(const char* buf, size_t end) : buf_(buf), end_(end) {}
  // Starts at `pos`: next() gives the first newline at or after it.
  void start(size_t pos) {
    block_ = pos & ~(NewlineBlock - 1);
    bits_ = load(block_) & (~0u << (pos - block_));
  }
  // The next newline not yet passed, or `end` when the buffer has none.
  size_t next() {
    while (bits_ == 0) {
      block_ += NewlineBlock;
      if (block_ >= end_) return end_;
      bits_ = load(block_);
    }
    const size_t at = block_ + static_cast<size_t>(__builtin_ctz(bits_));
    return at < end_ ? at : end_;
  }
  void pass() { bits_ &= bits_ - 1; }  // the newline next() gave is behind the reader now

 private:
  unsigned load(size_t at) const {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf_ + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
#else
    unsigned bits = 0;
    for (size_t i = 0; i < NewlineBlock; ++i)
      if (buf_[at + i] == '\n') bits |= 1u << i;
    return bits;
#endif
  }

  const char* buf_;
  size_t end_;
  size_t block_ = 0;
  unsigned bits_ = 0;
};

// One numbered line (a piece of at most 255 characters) starting at p, with `avail` bytes
// in the buffer from there and the next newline `lf` bytes on (npos: none in the buffer).
struct Piece {
  size_t length;   // its characters: the line end, and a CR before it, left out
  size_t advance;  // where the next piece starts
};

inline Piece measure(const char* p, size_t avail, size_t lf) {
  Piece piece;
  if (lf < PieceWindow) {
    piece.length = lf;
    piece.advance = lf + 1;
    if (lf > 0 && p[lf - 1] == '\r') --piece.length;
  } else {
    // No line end within a piece: a long line goes on, or the file ends here (CR and all).
    const size_t window = avail < PieceWindow ? avail : PieceWindow;
    piece.length = piece.advance = window;
    if (window < PieceWindow && window > 0 && p[window - 1] == '\r') --piece.length;
  }
  if (piece.length > LineWidth) piece.length = piece.advance = LineWidth;
  return piece;
}

bool allBlank(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

}  // namespace

// The buffer has a few bytes more than it fills, so the newline scan may load whole blocks
// at its end.
LineReader::LineReader(int fd, size_t bufferSize)
    : fd_(fd), buf_(new char[bufferSize + NewlineBlock]()), size_(bufferSize) {}

void LineReader::start(const LinePlace& at) {
  // Keep the buffer when the place is inside it: moving back a little within a block costs
  // no read.
  if (at.offset >= base_ && at.offset <= base_ + static_cast<int64_t>(end_)) {
    pos_ = static_cast<size_t>(at.offset - base_);
  } else {
    base_ = at.offset;
    pos_ = end_ = 0;
    atEof_ = false;
  }
  number_ = at.number;
  blanks_ = at.blanks;
}

bool LineReader::fill(size_t wanted) {
  if (end_ - pos_ >= wanted || atEof_) return true;
  // Only the unread tail (less than one piece) moves to the front.
  std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
  base_ += static_cast<int64_t>(pos_);
  end_ -= pos_;
  pos_ = 0;
  const size_t had = end_;
  while (end_ < size_) {
    const ssize_t got = ::pread(fd_, buf_.get() + end_, size_ - end_, base_ + static_cast<int64_t>(end_));
    if (got < 0) {
      if (errno == EINTR) continue;
      atEof_ = true;
      return rt::fail(rt::err::DiskError, std::string("Cannot read the report: ") + std::strerror(errno));
    }
    if (got == 0) {
      atEof_ = true;
      break;
    }
    end_ += static_cast<size_t>(got);
    if (end_ - pos_ >= wanted) break;
  }
  if (onRefill_ && end_ > had) onRefill_(end_ - had);
  return true;
}

bool LineReader::next(Line& line) {
  for (;;) {
    if (end_ - pos_ < PieceWindow && !atEof_ && !fill(PieceWindow)) return false;
    const size_t avail = end_ - pos_;
    if (avail == 0) {
      rt::clearError();
      return false;
    }
    const char* p = buf_.get() + pos_;
    const size_t window = avail < PieceWindow ? avail : PieceWindow;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', window));
    const auto [length, advance] = measure(p, avail, lf != nullptr ? static_cast<size_t>(lf - p) : std::string::npos);

    const uint8_t before = blanks_;
    const bool blank = allBlank(p, length);
    const size_t at = pos_;
    pos_ += advance;
    if (blank) {
      if (blanks_ >= 2) continue;  // a third blank line in a row gets no number
      ++blanks_;
    } else {
      blanks_ = 0;
    }
    line.place = LinePlace{base_ + static_cast<int64_t>(at), number_++, before};
    line.text = std::string_view(p, length);
    return true;
  }
}

bool LineReader::skip(int64_t last, int64_t stopAt, int64_t stride, std::vector<LinePlace>& places) {
  // The loop of next() without handing out lines: this is the pass that indexes a whole
  // report, so it stays inside the buffer and does per line only what numbering needs.
  int64_t number = number_;
  uint8_t blanks = blanks_;
  bool more = true, stopped = false;
  while (number <= last && !stopped) {
    if (end_ - pos_ < PieceWindow && !atEof_ && !fill(PieceWindow)) {
      more = false;  // a read error, reported by fill
      break;
    }
    if (pos_ == end_) {
      more = false;
      rt::clearError();
      break;
    }
    const char* const buf = buf_.get();
    const int64_t base = base_;
    const size_t end = end_;
    // Every line that starts before `safe` has a whole piece window in the buffer, or the
    // file ends in the buffer.
    const size_t safe = atEof_ ? end : end - PieceWindow + 1;
    size_t pos = pos_;
    NewlineScan newlines(buf, end);
    newlines.start(pos);
    while (pos < safe && number <= last) {
      const char* p = buf + pos;
      const size_t lf = newlines.next();
      const auto [length, advance] = measure(p, end - pos, lf < end ? lf - pos : std::string::npos);
      if (base + static_cast<int64_t>(pos + advance) > stopAt) {
        stopped = true;
        break;
      }
      if (lf < pos + advance) newlines.pass();
      const uint8_t before = blanks;
      const bool blank = (length == 0 || p[0] == ' ') && allBlank(p, length);
      const size_t at = pos;
      pos += advance;
      if (blank) {
        if (blanks >= 2) continue;  // a third blank line in a row gets no number
        ++blanks;
      } else {
        blanks = 0;
      }
      if ((number - 1) % stride == 0) places.push_back(LinePlace{base + static_cast<int64_t>(at), number, before});
      ++number;
    }
    pos_ = pos;
  }
  number_ = number;
  blanks_ = blanks;
  return more;
}

std::string_view LineReader::bufferedFrom(int64_t from) const {
  if (from < base_ || from > base_ + static_cast<int64_t>(end_)) return {};
  const size_t at = static_cast<size_t>(from - base_);
  return std::string_view(buf_.get() + at, end_ - at);
}

}  // namespace viewer
