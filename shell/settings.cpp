#include "shell/settings.h"

#include <cctype>

#include "runtime/base/settings_lines.h"
#include "runtime/base/values.h"
#include "runtime/files/data_set.h"
#include "shell/globals.h"

namespace shell {
namespace {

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
  setting = rt::trimBlanks(setting);
  if (setting.empty() || setting.front() == '/') return {std::string(setting), false};
  const size_t blank = setting.find_first_of(" \t");
  if (blank != std::string_view::npos && rt::upper(rt::trimBlanks(setting.substr(blank))) == "PDF")
    return {std::string(setting.substr(0, blank)), true};
  return {std::string(setting), false};
}

SettingsError applySettings(std::string_view text) {
  for (const rt::SettingLine& line : rt::settingLines(text)) {
    const int number = line.number;
    const std::string& name = line.name;
    const std::string_view value = line.value;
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
    } else if (name == "DATABASE" || name == "SCHEMA") {
      // Where the data set is kept is the data-file layer's to know (loadSettings tells it).
      const std::string refusal = name == "DATABASE" ? rt::conninfoRefusal(line.value) : rt::schemaRefusal(line.value);
      if (!refusal.empty()) return lineError(number, refusal);
    } else {
      return lineError(number, "unknown setting " + line.given);
    }
  }
  return {};
}

bool loadSettings(SettingsError& error) {
  error = {};
  std::string text;
  if (!rt::readSettingsFile(SettingsFileName, text, error.message)) return false;
  error = applySettings(text);
  return error.line == 0 && rt::keepDataSetAsSettings("", text, error.line, error.message);
}

}  // namespace shell
