// The report viewer: shows a text file on the whole screen, scrolled both ways and sideways
// and searched, reading it only as far as the operator moves. Opens and closes its own
// screen; keeps its line index in a temporary file that is removed when it returns.
#pragma once
#include <string_view>

// Shows the file named `fileName` (up to 80 characters, in or relative to the current
// directory) until the operator leaves with Esc or Ctrl-Esc. A file that cannot be opened
// shows nothing and returns at once. Index and read errors are reported through CHKERR.
void VIEW_(std::string_view fileName);
