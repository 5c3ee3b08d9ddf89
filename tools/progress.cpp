/*
 * Builds a one-line status text and rewrites it in place through a sink function, with the time
 * taken from a clock function. A stage opens with start; step and set then run the countdown, and
 * tick asks the clock when that runs out and redraws once IntervalMs has passed. An object without
 * a sink draws nothing, and shown_ tells note and clear whether a line has to be erased first.
 */
#include "tools/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

namespace hwdata {

namespace {

constexpr std::string_view EraseLine = "\r\x1b[K";

int64_t monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void toStandardError(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

std::string twoDigits(int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string formatRate(int64_t done, int64_t elapsedMs) {
  if (elapsedMs <= 0) return "0";
  // Tenths below 10 a second, where a whole number would say 0 for files that take seconds.
  const int64_t tenths = done * 10000 / elapsedMs;
  // Both divisions cut, not round: 5 done in 2000 ms is 25 tenths, "2.5"; 300 in 2000 ms is 1500
  // tenths, "150".
  if (tenths >= 100) return std::to_string(tenths / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string formatDuration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h == 0) return std::to_string(m) + ":" + twoDigits(s);
  return std::to_string(h) + ":" + twoDigits(m) + ":" + twoDigits(s);
}

Progress::Progress(Clock clock, Sink sink, int stride, int width)
    : clock_(std::move(clock)),
      sink_(std::move(sink)),
      stride_(stride < 1 ? 1 : stride),
      width_(width < 0 ? 0 : width),
      countdown_(stride_) {}

Progress Progress::onTerminal(int stride) {
  if (::isatty(STDERR_FILENO) != 1) return Progress();
  winsize size{};
  const int width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  return Progress(monotonicMs, toStandardError, stride, width);
}

Progress::~Progress() { clear(); }

void Progress::start(std::string label, std::string unit, int64_t total) {
  label_ = std::move(label);
  unit_ = std::move(unit);
  total_ = total;
  share_ = nullptr;
  done_ = 0;
  countdown_ = stride_;
  started_ = true;
  // A silent object has an empty clock_, and calling an empty std::function throws, so the clock
  // is asked only past this test.
  if (!active()) return;
  startMs_ = lastDrawMs_ = clock_();
}

void Progress::tick() {
  // Reloaded before the silent case returns; otherwise the countdown would stay below 1 and each
  // later step would call tick.
  countdown_ = stride_;
  if (!active() || !started_) return;
  const int64_t now = clock_();
  if (now - lastDrawMs_ < IntervalMs) return;
  lastDrawMs_ = now;
  show(line(now, false));
}

void Progress::show(const std::string& text) {
  std::string out(EraseLine);
  // The line is ASCII: a byte a column.
  out += width_ > 1 ? std::string_view(text).substr(0, static_cast<size_t>(width_ - 1)) : std::string_view(text);
  sink_(out);
  shown_ = true;
}

std::string Progress::line(int64_t nowMs, bool final) const {
  int64_t total = total_;
  bool about = false;
  // 300 done at a share of 0.25 gives "300 of about 1200"; a share of 0 or above 1 leaves the
  // total out.
  if (total == NoTotal && share_ && !final && done_ > 0) {
    const double share = share_();
    if (share > 0 && share <= 1) {
      total = static_cast<int64_t>(static_cast<double>(done_) / share + 0.5);
      about = true;
    }
  }
  std::string text = label_ + " " + std::to_string(done_);
  if (total != NoTotal) text += std::string(about ? " of about " : " of ") + std::to_string(total);
  text += " " + unit_;
  if (total > 0 && !final) text += " (" + std::to_string(done_ * 100 / total) + "%)";
  const int64_t elapsed = nowMs - startMs_;
  if (elapsed > 0) text += ", " + formatRate(done_, elapsed) + " " + unit_ + "/s";
  if (final) {
    text += ", done in " + formatDuration((elapsed + 500) / 1000);
  } else if (total != NoTotal && done_ > 0 && elapsed > 0) {
    // More done than the total counts as none left. With 300 of 1200 done after 2000 ms, 900 *
    // 2000 / 300 gives 6000 ms, "0:06 left".
    const int64_t left = total > done_ ? total - done_ : 0;
    // Rounded up: "0:00 left" only when nothing is.
    const int64_t leftMs = left * elapsed / done_;
    text += ", " + formatDuration((leftMs + 999) / 1000) + " left";
  }
  return text;
}

void Progress::note(std::string_view text) {
  if (!active()) {
    std::string out(text);
    out += '\n';
    toStandardError(out);
    return;
  }
  std::string out(shown_ ? EraseLine : "");
  out += text;
  out += '\n';
  sink_(out);
  shown_ = false;
  // The line comes back at the next step rather than after a whole interval.
  lastDrawMs_ = startMs_ - IntervalMs;
  // The clock never goes back, so tick will find the interval passed, and a countdown of 1 makes
  // the next step call it.
  countdown_ = 1;
}

void Progress::finish() {
  if (!active() || !started_) return;
  show(line(clock_(), true));
  sink_("\n");
  shown_ = false;
  started_ = false;
}

void Progress::clear() {
  if (!active() || !shown_) return;
  sink_(EraseLine);
  shown_ = false;
}

}  // namespace hwdata
