// What a batch run over the log shows: its running count on the bottom row of the screen, and
// the notice it shows when it found nothing to do. Both draw on the screen only; neither
// touches a file. The notice opens its own window and closes it on every way out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/progress.h"

namespace process {

constexpr int BottomRow = 25;

// Draws the running count as `prefix` followed by the count, centred in the 80 columns of the
// bottom row, for a run's shell::ProgressCounter (which draws it no more often than the
// progress interval allows, and always with the last count). It is written straight onto the
// screen (no window): the characters change, the row keeps its colours. Counts are shown in
// full, past 32767 too.
shell::ProgressCounter::Draw bottomLineCount(std::string prefix);

// Blanks the bottom row (80 blanks, its colours kept) and presents the screen.
void blankBottomRow();

// How the operator left the "nothing found" notice.
enum class NoticeEnd : uint8_t {
  Continued,  // Enter or Ctrl-Enter on the prompt: the notice ran to its last field
  Left,       // Esc back to its first field, or Ctrl-Esc
};

// The notice of a run that found nothing: 5 x 44, centred, a single-line box divided on row
// 3, `message` on row 2 from `messageCol`, the prompt "ENTER TO CONTINUE" on row 4. Enter or
// Ctrl-Enter continues, Esc or Ctrl-Esc leaves, any other key beeps and waits again.
NoticeEnd runNothingFoundNotice(std::string_view message, int messageCol);

}  // namespace process
