// The progress of a long command on a terminal: one line on standard error, rewritten in
// place (CR, erase to the end of the line) at most a few times a second, that tells what is
// done of the total, the rate and the time left. Where standard error is no terminal it
// writes nothing, so scripts and pipes see only the command's own output.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace hwdata {

// "m:ss" under an hour, "h:mm:ss" from there; negative counts as 0.
std::string formatDuration(int64_t seconds);
// So many a second: whole numbers from 10, one decimal below.
std::string formatRate(int64_t done, int64_t elapsedMs);

class Progress {
 public:
  using Clock = std::function<int64_t()>;              // milliseconds, never going back
  using Sink = std::function<void(std::string_view)>;  // the bytes for the terminal
  static constexpr int64_t NoTotal = -1;
  static constexpr int64_t IntervalMs = 250;

  // Silent: no progress line, a step costs a counter (a note is still written).
  Progress() = default;
  // Writes to `sink` with time from `clock`. The clock is asked only every `stride` steps,
  // so a step of a loop over rows costs a decrement and a test. With `width` (the
  // terminal's columns), a line is cut to one less, since a line that wrapped would no
  // longer be rewritten in place by CR.
  Progress(Clock clock, Sink sink, int stride = 256, int width = 0);
  // On standard error with the monotonic clock when it is a terminal (as wide as the
  // terminal is at the start), else silent.
  static Progress onTerminal(int stride = 256);

  // Moved only to be made: an assignment would drop a line that is shown.
  Progress(Progress&&) = default;
  Progress& operator=(Progress&&) = delete;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // A line still shown is taken away, so whatever is printed next starts on a clean line.
  ~Progress();

  bool active() const { return static_cast<bool>(sink_); }

  // Starts a stage: `label` leads the line ("LOG.DAT: loading"), `unit` names what is
  // counted ("rows"), `total` is how many there are, or NoTotal when not known in advance.
  // Counting and the clock of the rate start again from here.
  void start(std::string label, std::string unit, int64_t total = NoTotal);

  // Where the total is not known in advance but the share done is (the bytes read of a
  // file's size), the line gives the total that share makes of the count so far, as "about".
  // Asked only when the line is drawn; kept until the next start.
  using Share = std::function<double()>;  // from 0 to 1
  void estimateBy(Share share) { share_ = std::move(share); }

  void step() {
    ++done_;
    if (--countdown_ <= 0) tick();
  }
  void set(int64_t done) {
    done_ = done;
    if (--countdown_ <= 0) tick();
  }

  // A line of text for standard error in the middle of the run: the progress line is taken
  // away first, and comes back at the next redraw.
  void note(std::string_view line);
  // The last line of the stage (done, the rate, the time it took), ended by a newline.
  void finish();
  // Takes the line away without a last line (a failure is told next).
  void clear();

  // The line as it would be shown now, without CR and erase (for tests and the final line).
  std::string line(int64_t nowMs, bool final) const;

 private:
  void tick();
  void show(const std::string& text);

  Clock clock_;
  Sink sink_;
  Share share_;
  int stride_ = 256;
  int width_ = 0;
  int countdown_ = 256;
  std::string label_, unit_;
  int64_t total_ = NoTotal;
  int64_t done_ = 0;
  int64_t startMs_ = 0, lastDrawMs_ = 0;
  bool started_ = false;
  bool shown_ = false;  // a progress line is on the terminal now
};

}  // namespace hwdata
