/*
 * Checks that the shipped help file has a section for each listed help window, that the runtime's
 * reader finds it, and that its text fits. The file is also parsed here on its own, because lines
 * the reader has already cut could not show that they were too long.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "runtime/term/screen.h"
#include "runtime/ui/help.h"
#include "tests/support/fresh_run.h"

namespace {

// Every help window a screen of the program names.
const char* const HelpNames[] = {"OPT_MENU",  "ARC_MENU",  "LOG_VEW",  "LOG_TAG",  "ARCH_PRJ", "DELT_PRJ",
                                 "CLI_TBL",   "ARC_VIEW",  "FU_CLIEN", "STATBL",   "ED_VIEW",  "ED_ARCH",
                                 "CLI_FRM",   "STAT_FOR",  "MESSAGES", "PRN_CODE", "MARK",     "VIEW_",
                                 "VIEW_SRCH", "GETDEVICE", "NOTFOUND", "LOSE_CHG"};

// Sections of the shipped file as written, to check sizes before the reader cuts them.
std::map<std::string, std::vector<std::string>> rawSections() {
  std::ifstream in(std::string(SUNDRY_SOURCE_DIR) + "/help/LOG.HLP");
  std::map<std::string, std::vector<std::string>> sections;
  std::string line, current;
  while (std::getline(in, line)) {
    // A heading needs at least one character between its brackets. Lines before the first heading
    // are dropped.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      // Creates the section even if no text follows, so an empty one is reported by size, not as
      // missing.
      sections[current];
    } else if (!current.empty()) {
      sections[current].push_back(line);
    }
  }
  // Blank lines at the end don't count towards a section's height.
  for (auto& [name, lines] : sections)
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return sections;
}

class HelpFile : public support::FreshRunTest {};

TEST_F(HelpFile, EveryScreenHasAHelpWindowThatFits) {
  const auto sections = rawSections();
  rt::setHelpFile(std::string(SUNDRY_SOURCE_DIR) + "/help/LOG.HLP");
  for (const char* name : HelpNames) {
    SCOPED_TRACE(name);
    std::vector<std::string> lines;
    EXPECT_TRUE(rt::readHelp(name, lines));
    auto it = sections.find(name);
    ASSERT_NE(it, sections.end());
    EXPECT_GE(it->second.size(), 5u) << "a real text, not a placeholder";
    EXPECT_LE(it->second.size(), 18u);
    for (const std::string& l : it->second) {
      // Measured after conversion, since a character can take several bytes in UTF-8 but one cell
      // on the screen.
      EXPECT_LE(rt::utf8ToCp437(l).size(), 70u) << l;
      EXPECT_EQ(l.find('\t'), std::string::npos) << l;
    }
  }
  rt::setHelpFile("");
}

}  // namespace
