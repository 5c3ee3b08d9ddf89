// The SUNDRY.INI reader on any text: a bad line is reported by a number inside the text
// with a message, and a printer port's setting always comes apart.
#include "shell/settings.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const shell::SettingsError error = shell::applySettings(text);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  FUZZ_CHECK(error.line >= 0 && error.line <= lines);
  FUZZ_CHECK((error.line == 0) == error.message.empty());
  const shell::PrinterTarget target = shell::printerTarget(text);
  FUZZ_CHECK(target.name.size() <= text.size());
  return 0;
}
