/*
 * Holds back drawings of a fast-moving count: count() stores each value but draws only when the
 * interval allows, and finish() draws a value still held back.
 */
#include "shell/progress.h"

#include "runtime/term/terminal.h"

namespace shell {
namespace {

// 50 ms: twenty drawings a second look continuous and cost the run next to nothing.
std::chrono::milliseconds& intervalSetting() {
  static std::chrono::milliseconds interval{50};
  return interval;
}

}  // namespace

void ProgressCounter::setInterval(std::chrono::milliseconds interval) { intervalSetting() = interval; }
std::chrono::milliseconds ProgressCounter::interval() { return intervalSetting(); }

ProgressCounter::ProgressCounter(Draw draw) : draw_(std::move(draw)) {}

// May call `draw_` one last time, so whatever it refers to must still exist here.
ProgressCounter::~ProgressCounter() { finish(); }

void ProgressCounter::count(int64_t count) {
  last_ = count;
  counted_ = true;
  shown_ = false;
  const auto now = std::chrono::steady_clock::now();
  if (!drawnOnce_ || now - drawnAt_ >= intervalSetting()) drawNow();
}

void ProgressCounter::finish() {
  if (counted_ && !shown_) drawNow();
}

void ProgressCounter::drawNow() {
  if (draw_) draw_(last_);
  rt::present();
  // Read after presenting, so the interval starts when the drawing has ended.
  drawnAt_ = std::chrono::steady_clock::now();
  drawnOnce_ = true;
  shown_ = true;
}

}  // namespace shell
