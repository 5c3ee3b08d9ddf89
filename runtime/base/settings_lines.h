// The lines of a settings file (SUNDRY.INI) taken apart, one setting a line:
//   # a comment              (blank lines and lines starting with '#' are skipped)
//   SingleMulti = M  # note  (name = value; names ignore letter case, blanks around are
//                             dropped, a '#' after the '=' starts a comment)
// A UTF-8 byte-order mark at the start is skipped. What the names mean is the reader's: the
// program's start-up reads them all, the data tool only where a directory's data set is kept.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace rt {

constexpr const char* SettingsFileName = "SUNDRY.INI";

struct SettingLine {
  int number = 0;     // 1-based
  std::string name;   // upper case; empty for a line that is no "name = value"
  std::string given;  // the name as written
  std::string value;  // without blanks around and without its comment
};

// `s` without the blanks, tabs and carriage returns around it.
std::string_view trimBlanks(std::string_view s);

// Every line that is not blank or a comment, in order.
std::vector<SettingLine> settingLines(std::string_view text);

// Reads the settings file at `path` into `text` ("" when there is none). False with `error`
// ("PATH cannot be read") when it is there but cannot be read, or is no regular file.
bool readSettingsFile(const std::string& path, std::string& text, std::string& error);

}  // namespace rt
