// The help file reader on any file of the help file's name: each section asked for (the one
// the first line names, and every one the file has) comes back within the window's lines,
// and text that is not a help file is passed over.
#include "runtime/ui/help.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

void ask(const std::string& name) {
  std::vector<std::string> lines;
  const bool found = rt::readHelp(name, lines);
  FUZZ_CHECK(!lines.empty());
  if (!found) {
    FUZZ_CHECK(lines.size() == 1);
    return;
  }
  FUZZ_CHECK(lines.size() <= 18);
  for (const std::string& line : lines)
    for (char c : line) FUZZ_CHECK(c != '\t' && c != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterScratchDirectory();
  fuzz::Input in(data, size);
  const std::string asked(in.line());
  const std::string_view file = in.rest();
  FUZZ_CHECK(fuzz::writeFile("LOG.HLP", file));
  rt::setHelpFile("./LOG.HLP");
  ask(asked);
  // Every "[NAME]" line the file has, as screens would ask for it.
  size_t from = 0;
  for (int asks = 0; from < file.size() && asks < 64; ++asks) {
    const size_t open = file.find('[', from);
    if (open == std::string_view::npos) break;
    const size_t close = file.find(']', open);
    if (close == std::string_view::npos) break;
    ask(std::string(file.substr(open + 1, close - open - 1)));
    from = close + 1;
  }
  return 0;
}
