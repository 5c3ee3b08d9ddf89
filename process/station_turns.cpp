#include "process/station_turns.h"

#include <thread>
#include <utility>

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

std::function<void()>& betweenHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void StationTurns::setTurn(std::chrono::milliseconds turn) { turnSetting() = turn; }

void StationTurns::setPause(std::chrono::milliseconds pause) { pauseSetting() = pause; }

StationTurns::StationTurns() : shared_(g::SingleMulti_ == "M"), since_(std::chrono::steady_clock::now()) {}

bool StationTurns::due() { return shared_ && std::chrono::steady_clock::now() - since_ >= turnSetting(); }

void StationTurns::pause() {
  std::this_thread::sleep_for(pauseSetting());
  since_ = std::chrono::steady_clock::now();
}

void setBetweenReadAndWrite(std::function<void()> hook) { betweenHook() = std::move(hook); }

void betweenReadAndWrite() {
  if (betweenHook()) betweenHook()();
}

}  // namespace process
