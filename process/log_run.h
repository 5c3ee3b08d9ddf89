// One long run over the log, the shape every batch run takes. A LogRun owns the run's writing
// (the log buffered, or jointly with a second file, or left to a keeper that holds its own
// span), the other stations' turns, the final commit, the running count and the report of a
// failed step through CHKERR with that step's location. The run supplies what to visit and what
// to do with one entry. It lives for one run; whatever stops it has been reported once.
//
// The policy, the same for every run: a step that fails is reported with its own location (the
// step reports it, through failedAt or afterWrite, since only it knows where), is not counted,
// and stops the run, since continuing could lose or double an entry (and the rest would fail
// alike). A read that fails for another reason than the end is reported at `read` (a group
// commit falls just before a read: its failure shows there) and stops the run. A run that
// stopped does not report its closing commit again, and is not complete: it never shows the
// "nothing found" notice.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "process/station_turns.h"
#include "shell/progress.h"

namespace rt {
class DataFile;
}

namespace process {

// What one step did with the entry the visit read.
enum class Step : uint8_t {
  Done,    // counted
  Passed,  // nothing to do (another station deleted the entry first): not counted, the run goes on
  Failed,  // reported with its location: not counted, the run stops
};

// Reports the failed step through CHKERR at `location`; Failed.
Step failedAt(std::string_view location);
// After a step's write: Done when it succeeded, Passed when the entry was gone (35: another
// station deleted it between the run's read and its write), Failed (reported at `location`)
// otherwise.
Step afterWrite(std::string_view location);

class LogRun {
 public:
  enum class Writing : uint8_t {
    Buffered,  // the log buffered (jointly with `joint` when given), with the stations' turns
    Kept,      // no log writes of the run's own: a keeper of another file holds the span
  };
  // A file whose record count moves by one for each entry done: after a stop the count is held
  // against what it really gained (or lost), since a failed commit undoes the writes made since
  // the one before.
  struct Tally {
    rt::DataFile* file = nullptr;
    int sign = 1;  // +1: it gains a record an entry; -1: it loses one
  };
  struct Settings {
    // Where the run's own steps are reported: starting buffered writing (at the start and
    // again after a turn), a read that failed, a commit (at a turn or at the end).
    Settings(std::string bufferAt, std::string readAt, std::string commitAt)
        : buffer(std::move(bufferAt)), read(std::move(readAt)), commit(std::move(commitAt)) {}
    std::string buffer;
    std::string read;
    std::string commit;
    Writing writing = Writing::Buffered;
    rt::DataFile* joint = nullptr;  // buffered jointly with the log: each commit takes both
    // No group commits of the log's own: in files opened exclusively, where no other station
    // waits for a commit, the whole run is one commit (a run killed anywhere leaves all or
    // nothing); in shared files the run commits at its turns only, about once a second, which
    // is as often as the other stations need. For runs in date order, each of whose group
    // commits would write most of the log's pages again.
    bool commitsAtTurnsOnly = false;
    Tally tally;
  };

  // Starts the run's writing. When that fails it is reported at `buffer` and the run does
  // nothing (begun() is false): unbuffered, an entry could end up done twice or half done.
  LogRun(Settings settings, shell::ProgressCounter::Draw draw);
  ~LogRun();  // end(), if it was not called
  LogRun(const LogRun&) = delete;
  LogRun& operator=(const LogRun&) = delete;

  bool begun() const { return begun_; }

  // Visits entries until `next` finds none (false, error 0) or fails (false, the error left
  // set), and does `act` on each; between the two, process::betweenReadAndWrite(). Stops at the
  // first failure. Does nothing when the run has not begun.
  void over(const std::function<bool()>& next, const std::function<Step()>& act);

  // What over() does after each step, for a walk that acts from inside its reads: counts a
  // done step and draws the count, gives the other stations their turn when it is due. False
  // when the run stops here (the step failed, or the turn's commit or new buffering did).
  bool counted(Step step);

  // Ends the run: a failed read reported, the final commit made, after a stop the count held
  // against the tally and the error state cleared (it has been reported), the last count
  // drawn. True when the run went to its end. Harmless when called twice.
  bool end();

  int64_t count() const { return done_; }

 private:
  void beginWriting();
  bool takeTurn();

  Settings settings_;
  shell::ProgressCounter counter_;
  StationTurns turns_;
  int64_t done_ = 0;
  int64_t committed_ = 0;  // done_ at the last commit: what a failed commit falls back to
  int32_t tallyBefore_ = 0;
  int groupBefore_ = 0;
  bool groupSet_ = false;
  bool begun_ = false;
  bool stopped_ = false;
  bool commitFailed_ = false;
  bool ended_ = false;
};

}  // namespace process
