#include "runtime/term/size_notice.h"

#include "runtime/term/screen.h"

namespace rt {
namespace {

std::string sizeText(int cols, int rows, const char* between = " x ") {
  return std::to_string(cols) + between + std::to_string(rows);
}

// Greedy wrapping of words to `width`. A word wider than that (a size with its blanks is one
// word) goes on in its blank-separated parts, and a part still too wide is cut at the width;
// `cut` then tells that a word did not stay whole.
std::vector<std::string> wrap(const std::vector<std::string>& words, size_t width, bool& cut) {
  std::vector<std::string> lines;
  std::string line;
  const auto place = [&](std::string word) {
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
      return;
    }
    if (!line.empty()) lines.push_back(line);
    for (; word.size() > width; word.erase(0, width)) lines.push_back(word.substr(0, width));
    line = word;
  };
  cut = false;
  for (const std::string& word : words) {
    if (word.size() <= width) {
      place(word);
      continue;
    }
    cut = true;
    size_t from = 0;
    for (size_t blank; (blank = word.find(' ', from)) != std::string::npos; from = blank + 1) {
      place(word.substr(from, blank - from));
    }
    place(word.substr(from));
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> sizeNoticeLines(int cols, int rows) {
  if (cols <= 0 || rows <= 0) return {};
  const size_t width = static_cast<size_t>(cols), height = static_cast<size_t>(rows);
  const std::string wanted = sizeText(Screen::Cols, Screen::Rows);
  std::string actual = sizeText(cols, rows);
  bool cut = false;
  std::vector<std::string> lines =
      wrap({"Please", "make", "the", "terminal", "at", "least", wanted, "(it", "is", actual + ")"}, width, cut);
  if (!cut && lines.size() <= height) return lines;
  // Too little room for the request: what the user cannot see on the screen is its size.
  if (actual.size() > width) actual = sizeText(cols, rows, "x");
  lines = wrap({actual, "(at", "least", wanted + ")"}, width, cut);
  if (lines.size() > height) lines.resize(height);
  return lines;
}

}  // namespace rt
