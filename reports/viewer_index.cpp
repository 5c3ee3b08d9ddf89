#include "reports/viewer_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "reports/viewer_search.h"
#include "runtime/base/errors.h"

namespace viewer {
namespace {

// The sequential pass reads this much at a time; a page read needs far less.
constexpr size_t FrontierBuffer = 1 << 20;
constexpr size_t PageBuffer = 64 << 10;
// Places are written to the index file in batches of this many; a long read goes in batches
// of the lines they cover.
constexpr size_t PendingPlaces = 4096;
constexpr int64_t BatchLines = LineIndex::Stride * static_cast<int64_t>(PendingPlaces);

// One place in the index file: DO NOT CHANGE while a viewer may be reading the file.
//   offset 0, 8 bytes: the line's byte position, little-endian
//   offset 8, 1 byte:  blank lines just before it
//   offset 9, 7 bytes: zero
constexpr size_t PlaceSize = 16;

void encode(const LinePlace& p, unsigned char* out) {
  const uint64_t v = static_cast<uint64_t>(p.offset);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
  out[8] = p.blanks;
  std::memset(out + 9, 0, PlaceSize - 9);
}

LinePlace decode(const unsigned char* in, int64_t number) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return LinePlace{static_cast<int64_t>(v), number, in[8]};
}

bool systemError(const char* what) {
  return rt::fail(rt::err::DiskError, std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

LineIndex::~LineIndex() { (void)close(); }

void LineIndex::onProgress(std::function<void(size_t)> hook) {
  progress_ = std::move(hook);
  if (frontier_) frontier_->onRefill(progress_);
  if (reader_) reader_->onRefill(progress_);
}

bool LineIndex::openReport(const std::string& path) {
  rt::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return rt::fail(rt::err::FileNotFound, "File Not Found: " + path);
    if (errno == EACCES) return rt::fail(rt::err::AccessDenied, "Access Denied: " + path);
    return systemError("Cannot open the report");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return rt::fail(rt::err::FileNotFound, "Not a file: " + path);
  fd_ = std::move(fd);
  frontier_.emplace(fd_.get(), FrontierBuffer);
  reader_.emplace(fd_.get(), PageBuffer);
  frontier_->onRefill(progress_);
  reader_->onRefill(progress_);
  rt::clearError();
  return true;
}

bool LineIndex::createIndex() {
  index_.emplace();
  if (!index_->ok()) {
    index_.reset();
    return false;
  }
  rt::UniqueFd fd(::open(index_->path().c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.valid()) return systemError("Cannot open the index file");
  indexFd_ = std::move(fd);
  rt::clearError();
  return true;
}

bool LineIndex::close() {
  fd_.reset();
  indexFd_.reset();
  bool removed = true;
  if (index_) {
    removed = index_->remove();
    index_.reset();
  }
  return removed;
}

bool LineIndex::flushPlaces() {
  if (pending_.empty()) return true;
  std::vector<unsigned char> bytes(pending_.size() * PlaceSize);
  for (size_t i = 0; i < pending_.size(); ++i) encode(pending_[i], &bytes[i * PlaceSize]);
  if (!indexFd_.valid()) return rt::fail(rt::err::FileNotOpen, "Index file not open");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(indexFd_.get(), bytes.data() + done, bytes.size() - done,
                               placesStored_ * static_cast<int64_t>(PlaceSize) + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("Cannot write the index file");
    }
    done += static_cast<size_t>(n);
  }
  placesStored_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  return true;
}

bool LineIndex::place(int64_t n, LinePlace& out) {
  const int64_t k = (n - 1) / Stride;
  if (k >= placesStored_) {
    const size_t i = static_cast<size_t>(k - placesStored_);
    if (i >= pending_.size()) return rt::fail(rt::err::RecordNotFound, "Record Not Found");
    out = pending_[i];
    return true;
  }
  unsigned char bytes[PlaceSize];
  ssize_t got;
  do {
    got = ::pread(indexFd_.get(), bytes, PlaceSize, k * static_cast<int64_t>(PlaceSize));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return systemError("Cannot read the index file");
  if (got != static_cast<ssize_t>(PlaceSize)) return rt::fail(rt::err::RecordNotFound, "Record Not Found");
  out = decode(bytes, k * Stride + 1);
  return true;
}

bool LineIndex::advance(Line& line) {
  if (endSeen_ || !frontier_) return false;
  if (!frontier_->next(line)) {
    // A read error ends the reading where it stopped, as the end of the report would.
    const bool failed = rt::errorCode() != 0;
    endSeen_ = true;
    if (failed && report_) report_("VIEW_/607");
    return false;
  }
  lines_ = line.place.number;
  if ((lines_ - 1) % Stride == 0) {
    pending_.push_back(line.place);
    if (pending_.size() >= PendingPlaces && !flushPlaces() && report_) report_("VIEW_/620");
  }
  return true;
}

bool LineIndex::skipFrontier(int64_t last, int64_t stopAt) {
  // In batches, so that the places waiting to be written stay few whatever the distance.
  for (bool first = true; !endSeen_ && frontier_ && lines_ < last; first = false) {
    if (!first && stopAsked()) return false;
    const int64_t batchEnd = std::min(last, lines_ + BatchLines);
    const bool more = frontier_->skip(batchEnd, stopAt, Stride, pending_);
    const bool failed = !more && rt::errorCode() != 0;
    const int64_t before = lines_;
    lines_ = frontier_->nextNumber() - 1;
    if (pending_.size() >= PendingPlaces && !flushPlaces() && report_) report_("VIEW_/620");
    if (!more) {
      // A read error ends the reading where it stopped, as the end of the report would.
      endSeen_ = true;
      if (failed && report_) report_("VIEW_/607");
      return false;
    }
    if (lines_ < batchEnd || lines_ == before) break;  // stopped at stopAt
  }
  return true;
}

bool LineIndex::reach(int64_t n) {
  rt::clearError();
  if (lines_ < n) (void)skipFrontier(n, INT64_MAX);
  return n >= 1 && n <= lines_;
}

int LineIndex::readLines(int64_t first, int count, const std::function<void(const Line&)>& take) {
  // An error left by the caller's last operation is not this read's.
  rt::clearError();
  if (first < 1 || count < 1 || !reader_) return 0;
  (void)reach(first + count - 1);
  if (first > lines_) return 0;
  LinePlace from;
  if (!place(first, from)) {
    if (report_) report_("VIEW_/584");
    return 0;
  }
  reader_->start(from);
  const int64_t last = std::min(first + count - 1, lines_);
  int taken = 0;
  Line line;
  while (reader_->next(line) && line.place.number <= last) {
    if (line.place.number < first) continue;
    take(line);
    ++taken;
    if (line.place.number == last) break;
  }
  if (rt::errorCode() != 0 && report_) report_("VIEW_/586");
  return taken;
}

int64_t LineIndex::find(int64_t first, const std::string& upper) {
  rt::clearError();
  if (first < 1 || upper.empty() || !frontier_) return 0;
  const CapitalsPattern pattern(upper);
  LineScan scan(pattern);
  Line line;
  // Lines already indexed are read from their place; then the frontier reads on, indexing.
  // Either way the scan looks ahead in the reader's buffer, lines that cannot hold a match
  // are passed over unread, and only the line at a possible match is taken and tested.
  if (first <= lines_) {
    LinePlace from;
    if (!place(first, from)) {
      if (report_) report_("VIEW_/584");
      return 0;
    }
    reader_->start(from);
    std::vector<LinePlace> unused;
    for (;;) {
      while (reader_->nextNumber() < first && reader_->next(line)) {}
      if (reader_->nextNumber() > lines_) break;
      scan.lookAhead(*reader_, reader_->nextOffset());
      for (;;) {
        const int64_t batchEnd = std::min(lines_, reader_->nextNumber() + BatchLines);
        unused.clear();
        const bool more = reader_->skip(batchEnd, scan.clearUntil(), INT64_MAX, unused);
        if (!more || reader_->nextNumber() <= batchEnd || reader_->nextNumber() > lines_) break;
        if (stopAsked()) return 0;
      }
      if (reader_->nextNumber() > lines_) break;
      if (!reader_->next(line)) break;
      if (scan.holds(line, *reader_)) return line.place.number;
    }
    if (rt::errorCode() != 0) {
      if (report_) report_("VIEW_/586");
      return 0;
    }
  } else {
    (void)reach(first - 1);
  }
  // Whether to stop is asked about every few megabytes: a search with many near misses
  // comes here for every one.
  constexpr int64_t StopCheckBytes = 4 << 20;
  int64_t nextStopCheck = frontier_ ? frontier_->nextOffset() + StopCheckBytes : 0;
  while (!endSeen_) {
    if (frontier_->nextOffset() >= nextStopCheck) {
      if (stopAsked()) return 0;
      nextStopCheck = frontier_->nextOffset() + StopCheckBytes;
    }
    scan.lookAhead(*frontier_, frontier_->nextOffset());
    if (!skipFrontier(INT64_MAX, scan.clearUntil())) break;
    if (!advance(line)) break;
    if (scan.holds(line, *frontier_)) return line.place.number;
  }
  return 0;
}

}  // namespace viewer
