// DEL_TAG and CHG_TAG: one pass over LOG.DAT in date order, asking the tag set about each
// entry and acting on the tagged ones. The pass reads only the record numbers of the entries
// it passes over (nextSkipping) and reads an entry whole only when it is tagged. The log's
// writes are buffered (one commit in files opened exclusively, an atomic commit at each of the
// other stations' turns in shared files); DEL_TAG buffers the tag file
// jointly with the log, so an entry and its tag go in one commit and a run killed at any
// instant never leaves a deleted entry's tag behind.
#include "process/tagged_runs.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/files.h"
#include "process/log_run.h"
#include "process/tag_set.h"
#include "runtime/base/errors.h"
#include "runtime/term/screen.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/message_window.h"

namespace {

using rt::palette::Frame;
constexpr int CounterRow = 3, ReadCol = 17, ProcessedCol = 36;

// 5 x 49 framed, with its shadow 6 x 51, centred; no title.
const rt::Layout& runLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 6;
    l.cols = 51;
    l.row = 0;
    l.col = 0;
    l.items = {
        rt::box(1, 1, 5, 49, Frame),
        rt::text(CounterRow, 10, "Read :"),
        rt::text(CounterRow, 24, "Processed :"),
    };
    l.shadow = {2, 3};
    return l;
  }();
  return layout;
}

// A count starts at its column; five positions hold up to 99999, and a larger count runs on
// into the blanks after it (a Read count to 9999999 stops short of "Processed :").
std::string countText(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < 5) s.resize(5, ' ');
  return s.substr(0, width);
}

// The record numbers tagged in the log table, asked of the tag set once (operations 8 and 9)
// before the pass, so that the pass tests each entry in memory instead of reading the tag file
// once per entry. The tags stream through the scan and only one bit per record number stays,
// for the numbers up to Window: 1 MiB at most, whatever the numbers the tag file holds (a
// number near the top of the LONGs would otherwise ask for 256 MiB of bits). The log gives
// its deleted numbers again, so its numbers stay far below that; a tag beyond it is not held,
// and an entry numbered beyond it is asked of the tag set when the pass comes to it.
class TaggedNumbers {
 public:
  static constexpr int32_t Window = int32_t{1} << 23;

  TaggedNumbers() {
    for (std::string n = TAG_(tags::op::First, tags::LogTable); !n.empty(); n = TAG_(tags::op::Next)) {
      const long number = std::strtol(n.c_str(), nullptr, 10);
      if (number <= 0) continue;
      if (number >= Window) {
        beyond_ = true;
        continue;
      }
      if (static_cast<size_t>(number) >= bits_.size()) bits_.resize(static_cast<size_t>(number) + 1);
      bits_[static_cast<size_t>(number)] = true;
    }
  }
  bool contains(int32_t number) const {
    if (number >= Window) return beyond_ && !TAG_(tags::op::IsTagged, tags::LogTable, number).empty();
    return number > 0 && static_cast<size_t>(number) < bits_.size() && bits_[static_cast<size_t>(number)];
  }

 private:
  std::vector<bool> bits_;
  bool beyond_ = false;  // a tag numbered beyond the window
};

// Deletes or rewrites the entry just read.
using Action = std::function<process::Step()>;

void runOverTagged(const char* location, bool deleting, const Action& act) {
  rt::Window window(runLayout());
  rt::screen().hideCursor();
  const TaggedNumbers tagged;
  rt::DataFile& log = data::LOG_FILE;
  log.clear(rt::Fill::Lowest);
  log.setKey(data::LOG_LOG_KEY);
  if (rt::errorCode() != rt::err::None) {
    CHKERR(location);
    return;
  }
  // Each step is reported with its own location, so the operator's note says which failed.
  const std::string named(location);
  int64_t read = 0;
  // A group commit of a pass in date order writes again most of the pages of the log and its
  // keys, for the entries of one group lie all over the file: a run over many entries costs a
  // multiple of one statement doing the same. In files opened exclusively no other station
  // waits for a commit, so the whole run is one commit there; in shared files the run commits
  // at the other stations' turns only (about once a second: they read between two commits and
  // take their turns to write), and no group commits fall between them. A delete run
  // writes the tag file jointly with the log, so that an entry and its tag go in one commit;
  // unbuffered, it could leave an entry's tag behind, and nothing is done.
  process::LogRun::Settings settings{named + ": buffer", named + ": read", named + ": commit"};
  if (deleting && data::TF_FILE.isOpen()) settings.joint = &data::TF_FILE;
  settings.commitsAtTurnsOnly = true;
  process::LogRun run(settings, [&](int64_t processed) {
    window.show(CounterRow, ReadCol, countText(read, 7));
    window.show(CounterRow, ProcessedCol, countText(processed, 13));
  });
  const rt::DataFile::NumberTest untagged = [&](int32_t number) { return !tagged.contains(number); };
  run.over(
      [&] {
        const int64_t passed = log.nextSkipping(untagged);
        // The entries after the last tagged one are not counted: Read stops at that one.
        if (rt::errorCode() == rt::err::RecordNotAvailable) {
          rt::clearError();
          return false;
        }
        if (rt::errorCode() != rt::err::None) return false;
        read += passed + 1;
        return true;
      },
      act);
  (void)run.end();
}

}  // namespace

void DEL_TAG() {
  runOverTagged("DEL_TAG", true, [] {
    // The tag first: its read comes before both writes, so both fall in one commit. The log's
    // current record is still the entry (the tag file's reads do not move it).
    (void)TAG_(tags::op::Untag, tags::LogTable, data::LOG_FILE.pointer());
    // A tag that could not be removed (reported) keeps its entry: deleted alone, the entry
    // would leave its tag to the next entry given its number.
    if (rt::errorCode() != rt::err::None) return process::Step::Failed;
    data::LOG_FILE.remove();
    // An entry another station deleted first is gone as asked; it is not counted as done.
    return process::afterWrite("DEL_TAG: delete");
  });
}

void CHG_TAG() {
  runOverTagged("CHG_TAG", false, [] {
    data::LOG.STATUS.set("N");
    data::LOG_FILE.put();
    // An entry another station deleted first has nothing left to mark; it is not counted.
    return process::afterWrite("CHG_TAG: put");
  });
}

namespace tags {

void runOverLog(uint8_t operation, std::string_view counterText) {
  (void)TAG_(op::BeginBatch);
  // Without the tag file every entry's tag would fail: the batch has reported it once.
  if (data::TF_FILE.isOpen()) {
    shell::MessageWindow window;
    const std::string text(counterText);
    rt::DataFile& log = data::LOG_FILE;
    log.clear(rt::Fill::Lowest);
    log.setKey(data::LOG_LOG_KEY);
    // The walk writes no entry, and the tag batch holds the tag file's span (locked and
    // buffered) from its beginning to its end: the run keeps no writing of its own.
    process::LogRun::Settings settings{"", "tag all: read", ""};
    settings.writing = process::LogRun::Writing::Kept;
    process::LogRun run(settings, [&](int64_t n) { window.writeLine(text + std::to_string(n), 'C'); });
    // Only each entry's record number is needed: the walk passes over every entry, tagging it
    // on the way, and reads none whole. A tag that could not be written has been reported; the
    // rest would fail the same way, so the walk stops there (on this entry).
    (void)log.nextSkipping([&](int32_t number) {
      (void)TAG_(operation, LogTable, number);
      return run.counted(rt::errorCode() == rt::err::None ? process::Step::Done : process::Step::Failed);
    });
    if (rt::errorCode() == rt::err::RecordNotAvailable) rt::clearError();
    (void)run.end();
  }
  (void)TAG_(op::EndBatch);
}

}  // namespace tags
