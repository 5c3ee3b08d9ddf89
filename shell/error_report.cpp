#include "shell/error_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/clock_proc.h"

namespace shell {
namespace {

void putField(ErrorLogEntry& entry, data::ErrorLogField field, std::string_view text) {
  std::memset(entry.data() + field.offset, ' ', field.size);
  if (!text.empty()) std::memcpy(entry.data() + field.offset, text.data(), std::min(field.size, text.size()));
}

}  // namespace

ErrorLogEntry makeErrorLogEntry(int32_t dayNumber, int32_t hundredths, int16_t code, std::string_view text,
                                std::string_view location) {
  ErrorLogEntry entry{};
  putField(entry, data::ErrorLogDate, clockDate(dayNumber));
  int minutes = (hundredths / 6000) % (24 * 60);
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", minutes / 60, minutes % 60);
  putField(entry, data::ErrorLogTime, time);
  auto u = static_cast<uint16_t>(code);
  entry[data::ErrorLogCode.offset] = static_cast<uint8_t>(u & 0xFF);
  entry[data::ErrorLogCode.offset + 1] = static_cast<uint8_t>(u >> 8);
  putField(entry, data::ErrorLogText, text);
  putField(entry, data::ErrorLogLocation, location);
  return entry;
}

}  // namespace shell

namespace {

constexpr uint8_t WarningColour = rt::palette::Warning;
constexpr uint8_t StopColour = rt::palette::Stop;
constexpr uint8_t NoticeColour = rt::palette::Notice;
constexpr uint8_t BoxColour = rt::palette::Frame;
constexpr uint8_t DetailColour = rt::palette::Detail;

// STOP! in block letters, rows 4 to 8 of the warning window from column 7. The exclamation
// mark's stem ends in upper half blocks on row 7, so its dot on row 8 stands apart.
constexpr const char* StopLetters[5] = {
    "\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB",
    "\xDB\xDB       \xDB\xDB    \xDB\xDB  \xDB\xDB  \xDB\xDB  \xDB\xDB  \xDB\xDB",
    "\xDB\xDB\xDB\xDB\xDB    \xDB\xDB    \xDB\xDB  \xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB",
    "   \xDB\xDB    \xDB\xDB    \xDB\xDB  \xDB\xDB  \xDB\xDB      \xDF\xDF",
    "\xDB\xDB\xDB\xDB\xDB    \xDB\xDB    \xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB      \xDB\xDB",
};

// Row i of STOP! (rows 4 to 8): leading blanks are left as the cyan background shows them.
rt::LayoutItem stopRow(int i) {
  const std::string_view row = StopLetters[i];
  const size_t first = row.find_first_not_of(' ');
  return rt::text(4 + i, 7 + static_cast<int>(first), std::string(row.substr(first)), StopColour);
}

// The warning window: 22 x 46 at screen row 2, column 18, light grey on red, with the common
// shadow outside it (23 x 48 in all). The details of the failure are written into the grey
// box once it is open.
const rt::Layout& warningLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 23;
    l.cols = 48;
    l.row = 2;
    l.col = 18;
    l.colour = WarningColour;
    l.items = {
        rt::box(1, 1, 22, 46, WarningColour, rt::Frame::Double),
        rt::paint(3, 5, 7, 38, StopColour),
        stopRow(0),
        stopRow(1),
        stopRow(2),
        stopRow(3),
        stopRow(4),
        rt::text(11, 4, "An unexpected error has occurred.", NoticeColour),
        rt::text(11, 39, "Write", NoticeColour),
        rt::text(12, 4, "down the information", NoticeColour),
        rt::text(12, 25, "contained", NoticeColour),
        rt::text(12, 35, "in", NoticeColour),
        rt::text(12, 38, "the", NoticeColour),
        rt::text(13, 4, "box below and", NoticeColour),
        rt::text(13, 18, "notify Vantrell", NoticeColour),
        rt::text(14, 4, "as soon", NoticeColour),
        rt::text(14, 12, "as possible.", NoticeColour),
        rt::paint(16, 7, 4, 34, BoxColour),
        rt::box(16, 7, 4, 34, BoxColour),
        rt::text(21, 7, "Press any key to exit continue"),
        rt::text(21, 38, "..."),
    };
    l.shadow = {3, 4};
    return l;
  }();
  return layout;
}

// Opened for appending (created when missing) and closed for every entry, so entries
// already written survive a later failure of the program. Failures lose the entry quietly.
void appendToLog(const shell::ErrorLogEntry& entry) {
  std::FILE* log = std::fopen(shell::ErrorLogName, "ab");
  if (log == nullptr) return;
  (void)std::fwrite(entry.data(), 1, entry.size(), log);
  (void)std::fclose(log);
}

}  // namespace

void CHKERR(std::string_view location) {
  // Held before the log is touched: its operations set the error state themselves.
  const rt::SavedError failure;
  const int code = failure.code();
  const std::string& fullText = failure.text();
  if (code == 0) return;
  const std::string text = fullText.substr(0, std::min<size_t>(32, fullText.size()));
  const std::string_view where = location.substr(0, std::min<size_t>(25, location.size()));

  appendToLog(shell::makeErrorLogEntry(rt::today(), rt::clockHundredths(), static_cast<int16_t>(code), text, where));

  {
    rt::Window w(warningLayout());
    w.show(17, 9, text.substr(0, std::min<size_t>(30, text.size())), DetailColour);
    w.show(18, 9, where, DetailColour);
    rt::screen().hideCursor();
    for (int i = 0; i < 3; ++i) rt::beep();
    rt::waitKey();
  }
}
