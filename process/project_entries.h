// The log entries of one project, read through the log's project key (LOG:PROJEXT_KEY), so
// that a run over a project costs in proportion to the project, not to the log. Reads go
// through data::LOG_FILE into data::LOG; the runtime's error state tells what failed.
//
// Project codes match as whole six-character values, letter case included (a code that
// begins another code does not match it), which is what a pass over the whole log comparing
// every entry's code finds. The key itself orders codes without regard to case, so entries
// whose code differs only in case lie among the project's and are stepped over.
#pragma once
#include <string_view>

namespace process {

// Positions the log before the first entry of `code`. False when positioning failed (the
// error is left for the caller's report).
bool positionAtProject(std::string_view code);

// Reads the next entry of `code` into the log's record buffer. False at the end of the
// project's entries (error 0, also when the log ends) or when a read failed (the error left).
bool nextOfProject(std::string_view code);

}  // namespace process
