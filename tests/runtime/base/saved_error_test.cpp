#include "runtime/base/saved_error.h"

#include <gtest/gtest.h>

#include <string>

namespace rt {
namespace {

struct State {
  int code;
  std::string text;
};

void set(const State& s) {
  if (s.code == err::None)
    clearError();
  else
    fail(s.code, s.text);
}

// Work under a holder that ends early when `leaveEarly`, after its own operations set the
// error state; the holder must put the saved state back on either way out.
void workUnderHolder(const State& inner, bool leaveEarly) {
  const SavedError saved;
  set(inner);
  if (leaveEarly) return;
  set(State{err::DiskError, "later"});
}

TEST(SavedError, PutsTheSavedStateBackOnEveryWayOut) {
  struct Row {
    const char* id;
    State saved;
    State inner;
    bool leaveEarly;
  };
  const Row rows[] = {
      {"failure-over-cleared", {err::RecordNotFound, "Record Not Found: X"}, {err::None, ""}, false},
      {"failure-over-other-failure", {err::HeldByAnother, "held"}, {err::FileLocked, "locked"}, false},
      {"failure-early-return", {err::HeldByAnother, "held"}, {err::FileLocked, "locked"}, true},
      {"none-over-failure", {err::None, ""}, {err::FileLocked, "locked"}, false},
      {"none-early-return", {err::None, ""}, {err::FileLocked, "locked"}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    set(r.saved);
    workUnderHolder(r.inner, r.leaveEarly);
    EXPECT_EQ(errorCode(), r.saved.code);
    EXPECT_EQ(errorText(), r.saved.text);
  }
}

TEST(SavedError, ShowsTheSavedStateWhileHeld) {
  fail(err::AccessDenied, "Access Denied: LOG");
  {
    const SavedError saved;
    clearError();
    EXPECT_EQ(saved.code(), err::AccessDenied);
    EXPECT_EQ(saved.text(), "Access Denied: LOG");
  }
  EXPECT_EQ(errorCode(), err::AccessDenied);
  clearError();
}

}  // namespace
}  // namespace rt
