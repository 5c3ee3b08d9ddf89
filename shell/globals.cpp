#include "shell/globals.h"

namespace g {
namespace {

// A STRING global starts as blanks, as a string variable does: procedures copy these into
// record buffers and show them byte for byte, so they must never hold NULs.
// Constant-initialised, so they are blank even for code that runs before main.
template <size_t N>
constexpr rt::String<N> blankString() {
  rt::String<N> s{};
  for (char& c : s.b) c = ' ';
  return s;
}

}  // namespace

std::string SingleMulti_ = "S";
uint8_t DateSwitch = 0;
uint8_t TimeSwitch = 0;
int16_t ActionCode = action::None;
constinit rt::String<30> FormMessage = blankString<30>();
constinit rt::String<6> SelectedProject = blankString<6>();
constinit rt::String<6> ArchiveClient = blankString<6>();
constinit rt::String<6> SavedClient = blankString<6>();
constinit rt::String<30> ReportDestination = blankString<30>();
std::array<std::string, 4> PrinterPort;

}  // namespace g
