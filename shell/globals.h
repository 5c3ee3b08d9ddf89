// The program-wide state that procedures share: the settings, the action code, the form
// message and the codes that pass a choice from one screen to the next. One instance each,
// for the run. Settings are read from the optional settings file at start (settings.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "runtime/base/values.h"

namespace g {

// How data files are opened: "S" single-user (exclusive), "M" multi-user (shared).
extern std::string SingleMulti_;
extern uint8_t DateSwitch;  // 1: the clock shows the date on row 1
extern uint8_t TimeSwitch;  // 1: the clock shows the time on row 1

// The action code: 0 none or done, 1 add, 2 change, 3 delete, 4 show (or pick).
namespace action {
constexpr int16_t None = 0, Add = 1, Change = 2, Delete = 3, Show = 4;
}
extern int16_t ActionCode;

// The text of a form's (or table's) message line, shown centred.
extern rt::String<30> FormMessage;

// Codes passed between screens.
extern rt::String<6> SelectedProject;  // pick lists -> archiving and deletion
extern rt::String<6> ArchiveClient;    // client pick list -> archive browse
extern rt::String<6> SavedClient;      // call list -> client form

// Where a report goes: "LPT1".."LPT4", "CON", a file name or a temporary file name.
extern rt::String<30> ReportDestination;

// What the printer ports LPT1..LPT4 (index 0..3) name, from the settings file: a printer
// queue, a device path (starting with '/'), or "" (unset: LPT1 is the default printer, the
// others are not connected).
extern std::array<std::string, 4> PrinterPort;

}  // namespace g
