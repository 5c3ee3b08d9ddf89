// Turns for the other stations during a long run in shared files. While a run writes in
// buffered writing its write transaction is open from one group commit to the next, and it
// takes the next one at once, so a station that waits to write would wait for the whole run
// and give up after its busy time-out (5 s) on a long one. A run asks due() after each record;
// about once a second it commits, pauses a little longer than a waiting station's longest
// wait between two tries (100 ms), and carries on in new buffering. It pauses only when a
// station has waited for one of the run's files during the turn (DataFile::othersWaitedSince):
// most shared runs meet no other station and lose no time. Single-user runs (files opened
// exclusively) never pause. Owns nothing; no errors.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

namespace rt {
class DataFile;
}

namespace process {

class StationTurns {
 public:
  StationTurns();
  // Whether the run should let other stations in now (shared files, a turn's time gone by).
  bool due();
  // Waits while other stations take their turn when one has waited for one of `files` (a null
  // entry is passed over) since a little before this turn began, and starts the next turn's
  // time either way.
  void pause(std::span<const rt::DataFile* const> files);

  // The turns and the pauses taken by every run of the program so far, for tests.
  struct Counts {
    int64_t turns = 0;
    int64_t pauses = 0;
  };
  static Counts counts();

  // How long a run goes between two pauses, for the whole program (tests shorten it).
  static void setTurn(std::chrono::milliseconds turn);
  // How long a pause lasts, for the whole program: a test with no other station to wait for
  // shortens it, so that a run of many turns stays quick.
  static void setPause(std::chrono::milliseconds pause);

 private:
  bool shared_;
  std::chrono::steady_clock::time_point since_;
};

// Where a run has read an entry and is about to rewrite or delete it. In buffered writing no
// other station can write there (the run holds the write lock from one commit to the next),
// so the program leaves it empty; a test sets it to let another station act at that instant,
// to show that the run takes an entry gone meanwhile as nothing to do.
void setBetweenReadAndWrite(std::function<void()> hook);
void betweenReadAndWrite();

}  // namespace process
