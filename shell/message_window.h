// The message window: one row at the bottom of the screen (row 25, columns 1-80, black on
// light grey) that pauses, rebuild notices and progress counters write to. An object is
// opened by the procedure that uses it and closes (restoring row 25) when it goes out of
// scope. Its line is one shared 80-character variable that outlives the window. No errors.
#pragma once
#include <string>
#include <string_view>

#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"

namespace shell {

constexpr int MessageRow = 25;
constexpr uint8_t MessageColour = rt::palette::Frame;
constexpr size_t MessageWidth = 80;

// How a text is placed on the line: 'L' left (leading blanks dropped), 'C' centred,
// 'R' right-aligned; any other alignment takes the text as it is. Text longer than the line
// keeps its first 80 characters.
std::string alignMessage(std::string_view text, char alignment);

class MessageWindow {
 public:
  // Opens the window and shows the line as it stands.
  MessageWindow();
  ~MessageWindow() = default;
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Assigns the line (cut or padded to 80 characters) and shows it at once.
  void setLine(std::string_view text);
  // Assigns the line through alignMessage and shows it at once.
  void setLine(std::string_view text, char alignment);
  // As setLine, on the screen only: the terminal is not updated (a progress counter
  // presents when its interval has passed).
  void writeLine(std::string_view text, char alignment);
  // The line as it stands (80 characters).
  static const std::string& line();

  rt::Window& window() { return window_; }

 private:
  rt::Window window_;
};

}  // namespace shell
