// The small notice of a batch run that found nothing to do: a 5 x 44 window in the middle of
// the screen with a message above a dividing line and the pause field "ENTER TO CONTINUE"
// below it. The operator ends it with Enter or Ctrl-Enter on the prompt; Esc or Ctrl-Esc
// leaves it at once; any other key beeps. The window closes on every way out. No errors.
#pragma once
#include <string>

namespace shell {

struct NoticeText {
  std::string message;  // code page 437, on row 2
  int messageCol = 1;   // where the message starts
};

// How the operator ended the notice.
enum class NoticeEnd {
  Completed,  // through its last field (Enter or Ctrl-Enter): the caller's closing steps run
  Left,       // Esc or Ctrl-Esc: the caller leaves at once
};

// Runs the notice. Its fields, in order: a hidden first field just after the message (row 2,
// column 37), the prompt (row 4, column 15), a hidden last field just after it (row 4,
// column 32). Alerted keys are replaced for its run and cleared afterwards.
NoticeEnd runNotice(const NoticeText& text);

}  // namespace shell
