// Another station on a data file of the run: its own connection (opened shared) and its own
// record buffer, and a memo buffer when the file's layout has a memo, so a test can read and
// write the file as a second program would while the program under test has it open. The
// station lives in the test's scope and closes its connection when it goes. Opening it sets
// the runtime's error state as DataFile::share() does; tests check it where it matters. A
// record type whose size is not the layout's fails the test and leaves the station closed.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/files/datafile.h"

namespace support {

template <typename Record>
class Station {
 public:
  // A station on `file`'s layout in the same directory as the run's files (the current one).
  explicit Station(const rt::DataFile& file)
      : memo(file.layout().memoSize, ' '), file_(file.layout(), &record, memo.empty() ? nullptr : memo.data()) {
    // A record type of another layout would be read past its end: refuse it.
    if (sizeof(Record) != file.layout().recordSize) {
      ADD_FAILURE() << "Station: the record type is not " << file.layout().fileName << "'s";
      return;
    }
    file_.share();
  }
  ~Station() { file_.close(); }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  rt::DataFile& file() { return file_; }

  Record record{};
  std::vector<char> memo;  // empty when the file has no memo

 private:
  rt::DataFile file_;
};

// Creates a data file of the run and reopens it shared, as a multi-user run has it, so that
// stations can open it too. Fails the current test when either step fails.
void createShared(rt::DataFile& file);

// What deleteAtRead() saw: how many entries the run read, and the one the station deleted.
struct DeletedAtRead {
  int reads = 0;
  int32_t gone = 0;
};

// Has `station` delete the entry a run over `run` has just read, at the run's `nth` read and
// before the run writes it. The run's writes so far are committed first, so that the station
// can write, and buffered writing then goes on (jointly with `joint` where given). The hook
// stays set until the next test's fresh run, or until it is set again.
std::shared_ptr<DeletedAtRead> deleteAtRead(rt::DataFile& run, rt::DataFile& station, int nth,
                                            rt::DataFile* joint = nullptr);

// Kills the process (SIGKILL, as kill -9 of a station) where a run has read its `nth` entry and
// is about to write it: CrashRun::armKill for a run on any back end.
void killAtRead(long nth);

}  // namespace support
