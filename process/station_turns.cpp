#include "process/station_turns.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "runtime/files/datafile.h"
#include "shell/globals.h"

namespace process {
namespace {

std::chrono::milliseconds& turnSetting() {
  static std::chrono::milliseconds turn{1000};
  return turn;
}

// A station waiting for the write lock tries again at least every 100 ms: a pause longer than
// that always meets one of its tries. About a tenth of a shared run's time.
std::chrono::milliseconds& pauseSetting() {
  static std::chrono::milliseconds pause{120};
  return pause;
}

// A station that still waits stamps its wait at each of its tries, at most 100 ms apart: a
// stamp that far before the turn began is still that of a station waiting now, however short
// the turn (tests shorten it).
constexpr std::chrono::milliseconds kStampSlack{200};

StationTurns::Counts& countsSoFar() {
  static StationTurns::Counts counts;
  return counts;
}

std::function<void()>& betweenHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void StationTurns::setTurn(std::chrono::milliseconds turn) { turnSetting() = turn; }

void StationTurns::setPause(std::chrono::milliseconds pause) { pauseSetting() = pause; }

StationTurns::StationTurns() : shared_(g::SingleMulti_ == "M"), since_(std::chrono::steady_clock::now()) {}

bool StationTurns::due() { return shared_ && std::chrono::steady_clock::now() - since_ >= turnSetting(); }

StationTurns::Counts StationTurns::counts() { return countsSoFar(); }

// A station that begins to wait just after the look at the stamps is met by the next turn,
// about a second later: well inside its busy time-out (5 s).
void StationTurns::pause(std::span<const rt::DataFile* const> files) {
  ++countsSoFar().turns;
  const auto from = since_ - kStampSlack;
  if (std::any_of(files.begin(), files.end(), [&](const rt::DataFile* f) { return f && f->othersWaitedSince(from); })) {
    ++countsSoFar().pauses;
    std::this_thread::sleep_for(pauseSetting());
  }
  since_ = std::chrono::steady_clock::now();
}

void setBetweenReadAndWrite(std::function<void()> hook) { betweenHook() = std::move(hook); }

void betweenReadAndWrite() {
  if (betweenHook()) betweenHook()();
}

}  // namespace process
