/*
 * Folds a to z to upper case byte by byte for comparison, independent of locale, and trims by
 * moving two indexes inward before copying what lies between.
 */
#include "tools/text_match.h"

namespace hwdata {

namespace {
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

std::string trimBlanks(std::string_view s) {
  // The range is [b, e): " a b " gives b = 1, e = 4 and "a b"; all-blank text ends with b == e and
  // gives an empty string.
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace hwdata
