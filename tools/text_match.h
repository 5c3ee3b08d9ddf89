// Small text comparisons the tool's commands share: names that match whatever their letter
// case, and values with the blanks around them dropped. Pure functions over ASCII.
#pragma once
#include <string>
#include <string_view>

namespace hwdata {

// Whether `a` and `b` are the same text when ASCII letter case is ignored.
bool sameIgnoringCase(std::string_view a, std::string_view b);
// `s` without the blanks and tabs at either end.
std::string trimBlanks(std::string_view s);

}  // namespace hwdata
