#include "runtime/ui/help.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "runtime/base/utf8.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"

namespace rt {
namespace {

constexpr size_t MaxLines = 18;
constexpr size_t MaxWidth = 70;

std::string g_helpFile;
std::vector<std::string> g_helpDirectories;

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// "[NAME]" on a line of its own (blanks around allowed) starts section NAME.
bool sectionName(const std::string& line, std::string& name) {
  std::string t = trim(line);
  if (t.size() < 3 || t.front() != '[' || t.back() != ']') return false;
  name = upperAscii(trim(std::string_view(t).substr(1, t.size() - 2)));
  return !name.empty();
}

// Tabs to blanks at stops of eight, so the window width is what the reader sees.
std::string expandTabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      do out.push_back(' ');
      while (out.size() % 8 != 0);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Whether a file's whole content is in the help file's form (help.h): a file of that name in
// another program's format (a binary one, or text of another layout) is not ours to show.
bool isHelpText(std::string_view content) {
  for (size_t i = 0; i < content.size();) {
    const auto byte = static_cast<unsigned char>(content[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F) return false;
      ++i;
      continue;
    }
    char32_t c = 0;
    if (!decodeUtf8(content, i, c)) return false;
  }
  std::istringstream in{std::string(content)};
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (sectionName(line, section)) return true;
    const std::string t = trim(line);
    if (!t.empty() && t.front() != '#') return false;  // text before any section
  }
  return false;  // not one section
}

// A candidate file's content; false when it cannot be read.
bool readWhole(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::vector<std::string> candidates() {
  if (g_helpFile.empty()) return {};
  if (g_helpFile.find('/') != std::string::npos) return {g_helpFile};
  std::vector<std::string> paths{g_helpFile};
  for (const std::string& dir : g_helpDirectories) {
    if (!dir.empty()) paths.push_back(dir + "/" + g_helpFile);
  }
  return paths;
}

// The first candidate in the help file's form, with its content. `foreign` tells whether a
// file of the name was there but in another form.
std::string locate(std::string& content, bool& foreign) {
  foreign = false;
  for (const std::string& path : candidates()) {
    if (!readWhole(path, content)) continue;
    if (isHelpText(content)) return path;
    foreign = true;
  }
  content.clear();
  return {};
}

}  // namespace

void setHelpFile(std::string path) { g_helpFile = std::move(path); }
const std::string& helpFile() { return g_helpFile; }
void setHelpDirectories(std::vector<std::string> directories) { g_helpDirectories = std::move(directories); }
const std::vector<std::string>& helpDirectories() { return g_helpDirectories; }

std::string findHelpFile() {
  std::string content;
  bool foreign = false;
  return locate(content, foreign);
}

bool readHelp(const std::string& name, std::vector<std::string>& lines) {
  lines.clear();
  std::string content;
  bool foreign = false;
  if (locate(content, foreign).empty()) {
    lines.push_back("Help file " + g_helpFile + (foreign ? " has another format" : " not found"));
    return false;
  }
  std::istringstream in(content);
  const std::string wanted = upperAscii(trim(name));
  bool inside = false, found = false;
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (sectionName(line, section)) {
      if (inside) break;
      inside = section == wanted;
      found = found || inside;
      continue;
    }
    if (!inside) continue;  // comments and other sections
    if (lines.size() < MaxLines) lines.push_back(expandTabs(line));
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  if (!found) {
    lines.assign(1, "No help for " + (wanted.empty() ? std::string("this screen") : wanted));
    return false;
  }
  if (lines.empty()) lines.emplace_back();
  return true;
}

void showHelp(const std::string& name) {
  if (g_helpFile.empty()) return;  // help switched off
  std::vector<std::string> utf8Lines;
  const bool found = readHelp(name, utf8Lines);
  std::vector<std::string> lines;
  size_t width = 0;
  for (const std::string& l : utf8Lines) {
    std::string text = utf8ToCp437(l);
    if (text.size() > MaxWidth) text.resize(MaxWidth);
    width = std::max(width, text.size());
    lines.push_back(std::move(text));
  }
  std::string title = found ? " " + upperAscii(trim(name)) + " " : std::string(" Help ");
  // A blank column each side of the text inside the frame; room for the title in the top line,
  // but never wider than the screen: a name too long for it is cut between the corners.
  const size_t widest = static_cast<size_t>(Screen::Cols);
  if (title.size() + 4 > widest) title.resize(widest - 4);
  const int cols = static_cast<int>(std::max(width + 4, title.size() + 4));
  const int rows = static_cast<int>(lines.size()) + 2;
  const int top = (Screen::Rows - rows) / 2 + 1;
  const int left = (Screen::Cols - cols) / 2 + 1;
  const uint8_t colour = found ? palette::Help : palette::HelpMissing;

  Window window(rows, cols, top, left, colour);
  window.box(1, 1, rows, cols, Frame::Single, colour);
  window.show(1, (cols - static_cast<int>(title.size())) / 2 + 1, title, palette::Title);
  for (size_t i = 0; i < lines.size(); ++i) window.show(static_cast<int>(i) + 2, 3, lines[i]);
  screen().hideCursor();
  (void)nextKey();  // any key closes the window; it is not passed on
}

}  // namespace rt
