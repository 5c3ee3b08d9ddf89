/*
 * Loading and parsing are separate steps: readSettingsFile brings a whole file into a string, and
 * settingLines cuts such a string into entries, trimming through trimBlanks. The entries own their
 * text, so the input may go afterwards.
 */
#include "runtime/base/settings_lines.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/base/values.h"

namespace rt {
std::string_view trimBlanks(std::string_view s) {
  size_t start = s.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(start, end - start + 1);
}

std::vector<SettingLine> settingLines(std::string_view text) {
  // Editors on other systems often save a byte-order mark first; it is no part of line 1.
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  std::vector<SettingLine> lines;
  int number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    // Skipped lines count too, so numbers match the file.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    SettingLine setting;
    setting.number = number;
    // The first '=' splits: "a = b=c # d" gives name "A" and value "b=c". Without one, only the
    // number is set.
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      setting.given = std::string(trimBlanks(line.substr(0, eq)));
      setting.name = upper(setting.given);
      std::string_view value = line.substr(eq + 1);
      setting.value = std::string(trimBlanks(value.substr(0, value.find('#'))));  // a '#' starts a comment
    }
    lines.push_back(std::move(setting));
  }
  return lines;
}

bool readSettingsFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  std::error_code ec;
  // If the existence check itself fails, the open below decides.
  if (!std::filesystem::exists(path, ec) && !ec) return true;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  if (in) read << in.rdbuf();
  // An empty file sets the fail bit on `read`, not on `in`, so it still succeeds.
  if (!in || in.bad() || !std::filesystem::is_regular_file(path, ec)) {
    error = path + " cannot be read";
    return false;
  }
  text = read.str();
  return true;
}

}  // namespace rt
