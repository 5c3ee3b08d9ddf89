/*
 * Fits a text to the line's width, stores it in the shared line and draws that line in the window.
 * Padding with blanks lets a short text cover what a longer one left. setLine also presents the
 * screen, while writeLine leaves that to its caller.
 */
#include "shell/message_window.h"

#include <algorithm>

#include "runtime/base/values.h"
#include "runtime/term/terminal.h"

namespace shell {
namespace {

// The window's screen variable. It keeps its text between openings, as a screen variable
// of a window does; a pause with an unknown alignment shows it unchanged.
std::string& lineVariable() {
  static std::string line(MessageWidth, ' ');
  return line;
}

std::string fitLine(std::string_view text) {
  std::string out(text.substr(0, std::min(text.size(), MessageWidth)));
  out.resize(MessageWidth, ' ');
  return out;
}

}  // namespace

std::string alignMessage(std::string_view text, char alignment) {
  switch (alignment) {
    case 'L': {
      size_t start = text.find_first_not_of(' ');
      // A blank or empty text gives npos, which substr would reject by throwing.
      return fitLine(start == std::string_view::npos ? std::string_view{} : text.substr(start));
    }
    case 'C': {
      size_t start = text.find_first_not_of(' ');
      if (start == std::string_view::npos) return fitLine({});
      size_t end = text.find_last_not_of(' ');
      std::string_view trimmed = text.substr(start, end - start + 1);
      if (trimmed.size() >= MessageWidth) return fitLine(trimmed);
      return rt::centre(trimmed, MessageWidth);
    }
    case 'R': {
      size_t end = text.find_last_not_of(' ');
      if (end == std::string_view::npos) return fitLine({});
      std::string_view trimmed = text.substr(0, end + 1);
      // Sizes are unsigned: without this test, a text over 80 characters would wrap the
      // subtraction below to a huge count. Three characters get 77 blanks.
      if (trimmed.size() >= MessageWidth) return fitLine(trimmed);
      return std::string(MessageWidth - trimmed.size(), ' ') + std::string(trimmed);
    }
    default: return fitLine(text);
  }
}

MessageWindow::MessageWindow() : window_(1, static_cast<int>(MessageWidth), MessageRow, 1, MessageColour) {
  window_.show(1, 1, lineVariable());
}

void MessageWindow::setLine(std::string_view text) {
  // The new string is complete before the assignment, so text may view the line itself.
  lineVariable() = fitLine(text);
  window_.show(1, 1, lineVariable());
  rt::present();
}

void MessageWindow::setLine(std::string_view text, char alignment) { setLine(alignMessage(text, alignment)); }

void MessageWindow::writeLine(std::string_view text, char alignment) {
  lineVariable() = alignMessage(text, alignment);
  window_.show(1, 1, lineVariable());
}

// The reference follows later writes; copy it to keep the text.
const std::string& MessageWindow::line() { return lineVariable(); }

}  // namespace shell
