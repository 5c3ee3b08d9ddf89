#include "shell/settings.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/base/values.h"
#include "shell/globals.h"

namespace shell {
namespace {

std::string_view trim(std::string_view s) {
  size_t start = s.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(start, end - start + 1);
}

SettingsError lineError(int line, std::string_view what) {
  return {line, std::string(SettingsFileName) + " line " + std::to_string(line) + ": " + std::string(what)};
}

bool readSwitch(std::string_view value, uint8_t& out) {
  if (value == "0")
    out = 0;
  else if (value == "1")
    out = 1;
  else
    return false;
  return true;
}

// A printer port names a device by its absolute path, or a printer queue by a name of
// letters, digits and "_.@-" that does not start with "-" (so the printing program cannot
// take it for an option of its own), the word pdf after it for a queue that takes PDF.
bool validPrinterTarget(std::string_view value) {
  if (value.empty()) return true;  // unset
  if (value.front() == '/') return value.size() < 4096 && value.find('\0') == std::string_view::npos;
  const PrinterTarget target = printerTarget(value);
  const std::string_view queue = target.name;
  if (queue.empty() || queue.size() > 127 || queue.front() == '-') return false;
  for (char c : queue) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

PrinterTarget printerTarget(std::string_view setting) {
  setting = trim(setting);
  if (setting.empty() || setting.front() == '/') return {std::string(setting), false};
  const size_t blank = setting.find_first_of(" \t");
  if (blank != std::string_view::npos && rt::upper(trim(setting.substr(blank))) == "PDF")
    return {std::string(setting.substr(0, blank)), true};
  return {std::string(setting), false};
}

SettingsError applySettings(std::string_view text) {
  // Editors on other systems often save a byte-order mark first; it is no part of line 1.
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  int number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;

    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return lineError(number, "expected name = value");
    std::string name = rt::upper(trim(line.substr(0, eq)));
    std::string_view value = line.substr(eq + 1);
    value = trim(value.substr(0, value.find('#')));  // a '#' starts a comment to the line's end
    if (name.empty()) return lineError(number, "expected name = value");

    if (name == "SINGLEMULTI") {
      if (value.empty()) return lineError(number, "SingleMulti needs a value (S or M)");
      g::SingleMulti_ = std::string(value);
    } else if (name == "DATESWITCH") {
      if (!readSwitch(value, g::DateSwitch)) return lineError(number, "DateSwitch must be 0 or 1");
    } else if (name == "TIMESWITCH") {
      if (!readSwitch(value, g::TimeSwitch)) return lineError(number, "TimeSwitch must be 0 or 1");
    } else if (name.size() == 4 && name.starts_with("LPT") && name[3] >= '1' && name[3] <= '4') {
      if (!validPrinterTarget(value)) {
        return lineError(number, name + " must be a printer queue name or a device path");
      }
      g::PrinterPort[static_cast<size_t>(name[3] - '1')] = std::string(value);
    } else {
      return lineError(number, "unknown setting " + std::string(trim(line.substr(0, eq))));
    }
  }
  return {};
}

bool loadSettings(SettingsError& error) {
  error = {};
  std::error_code ec;
  if (!std::filesystem::exists(SettingsFileName, ec) && !ec) return true;
  std::ifstream in(SettingsFileName, std::ios::binary);
  if (!in || !std::filesystem::is_regular_file(SettingsFileName, ec)) {
    error.message = std::string(SettingsFileName) + " cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error.message = std::string(SettingsFileName) + " cannot be read";
    return false;
  }
  error = applySettings(text.str());
  return error.line == 0;
}

}  // namespace shell
