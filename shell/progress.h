// The running count of a batch run on the screen, without letting the terminal bind the run.
// A ProgressCounter belongs to the run that counts; it draws through the caller's `draw`
// (which writes the count on the screen, in a window or straight onto a row) and presents the
// screen, at most once per interval, and always with the last count when finish() is called
// or the counter goes out of scope. Counts are shown in full (past 32767 too). No errors.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace shell {

class ProgressCounter {
 public:
  // Writes the count on the screen; the counter presents afterwards.
  using Draw = std::function<void(int64_t count)>;

  explicit ProgressCounter(Draw draw);
  ~ProgressCounter();  // finish(), if it was not called
  ProgressCounter(const ProgressCounter&) = delete;
  ProgressCounter& operator=(const ProgressCounter&) = delete;

  // The run's count is now `count`: drawn and presented when the interval has passed since
  // the last drawing (the first count is drawn at once).
  void count(int64_t count);
  // Draws and presents the last count given, if it is not on the screen yet. Harmless
  // when nothing was counted, and when called twice.
  void finish();

  int64_t last() const { return last_; }

  // How often a count may be drawn, for the whole program: about what the eye can follow.
  // Tests set 0 to see every count.
  static void setInterval(std::chrono::milliseconds interval);
  static std::chrono::milliseconds interval();

 private:
  void drawNow();

  Draw draw_;
  int64_t last_ = 0;
  bool counted_ = false;
  bool shown_ = true;  // the last count is what the screen shows
  std::chrono::steady_clock::time_point drawnAt_{};
  bool drawnOnce_ = false;
};

}  // namespace shell
