// The viewer's line index: which lines of the report have been read so far and where every
// 64th of them starts, kept in a temporary index file ($T......TMP) so that memory does not
// grow with the report. Owns the report's file descriptor and the index file, and removes
// the index file when it goes. Reading goes only as far as asked; a line once indexed is
// found again with one seek. Errors set the runtime's error state; the caller reports them
// (the location texts of the viewer) and the index goes on as far as it can.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reports/viewer_lines.h"
#include "runtime/base/unique_fd.h"
#include "runtime/files/tempfile.h"

namespace viewer {

class LineIndex {
 public:
  // Every Stride-th line has its place in the index file.
  static constexpr int64_t Stride = 64;

  LineIndex() = default;
  ~LineIndex();
  LineIndex(const LineIndex&) = delete;
  LineIndex& operator=(const LineIndex&) = delete;

  // Opens the report for reading. False (error state set) when it cannot be opened.
  bool openReport(const std::string& path);
  // Creates the empty index file in the current directory. False with the error state set.
  bool createIndex();
  // Closes the report and removes the index file. False (error state set) when the index
  // file could not be removed.
  bool close();
  const rt::TempFile* indexFile() const { return index_ ? &*index_ : nullptr; }

  int64_t lines() const { return lines_; }  // lines indexed so far
  bool endSeen() const { return endSeen_; }

  // Reads on until line n is indexed or the report ends. True when line n exists. A read or
  // index error ends the reading there, with the error state set.
  bool reach(int64_t n);
  void reachEnd() { (void)reach(INT64_MAX); }

  // Calls `take` with lines first, first+1, ... (at most `count`, indexing them first as
  // needed) until a line does not exist; returns how many were taken. Error state as reach.
  int readLines(int64_t first, int count, const std::function<void(const Line&)>& take);

  // The first line from `first` on whose text, turned into capitals (a to z), holds `upper`
  // (not empty, already in capitals); 0 when none up to the end of the report. Scans the
  // file in large blocks, indexing as it goes.
  int64_t find(int64_t first, const std::string& upper);

  // Called with the bytes read each time a read fills its buffer (about every megabyte of a
  // long read).
  void onProgress(std::function<void(size_t bytes)> hook);
  // Asked between batches of a long read (every few hundred thousand lines): true stops the
  // read where it is (the operator is leaving). What was read stays indexed.
  void onStopAsked(std::function<bool()> asked) { stopAsked_ = std::move(asked); }

  // Called with the location text of a failed read or index operation, the error state
  // set; the index goes on as far as it can.
  void onError(std::function<void(const char* location)> hook) { report_ = std::move(hook); }

 private:
  bool advance(Line& line);  // the next line at the read frontier, indexed
  // Indexes on without taking lines, up to line `last` or the first line that reaches past
  // position `stopAt` (LineReader::skip). False once the end is seen.
  bool skipFrontier(int64_t last, int64_t stopAt);
  bool stopAsked() const { return stopAsked_ && stopAsked_(); }
  bool place(int64_t n, LinePlace& out);  // the stored place of line n (1 + k * Stride)
  bool flushPlaces();

  rt::UniqueFd fd_;
  rt::UniqueFd indexFd_;
  std::optional<rt::TempFile> index_;
  std::optional<LineReader> frontier_;  // reads the lines not yet indexed
  std::optional<LineReader> reader_;    // reads lines already indexed
  int64_t lines_ = 0;
  bool endSeen_ = false;
  int64_t placesStored_ = 0;        // places written to the index file
  std::vector<LinePlace> pending_;  // places not yet written
  std::function<void(size_t)> progress_;
  std::function<bool()> stopAsked_;
  std::function<void(const char*)> report_;
};

}  // namespace viewer
