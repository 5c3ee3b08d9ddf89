/*
 * Turns the recorded frames into the succession of texts on row 25: A, A, B, A gives A, B, A.
 */
#include "tests/shell/shell_fixture.h"

#include "runtime/base/values.h"

namespace shelltest {

std::vector<std::string> ShellTest::row25Texts() const {
  std::vector<std::string> out;
  for (const rt::Screen& f : term_->frames) {
    std::string t = rt::clip(text(f, 25));
    if (out.empty() || out.back() != t) out.push_back(t);
  }
  return out;
}

}  // namespace shelltest
