// The error state held across work that sets its own: a cleanup after a failure (a release,
// a discard), or the report of the failure itself. The failure is put back when the holder
// goes, on every way out, so the caller still tests the error that mattered.
#pragma once
#include <string>

#include "runtime/base/errors.h"

namespace rt {

class SavedError {
 public:
  SavedError() : code_(errorCode()), text_(errorText()) {}
  ~SavedError() { fail(code_, text_); }
  SavedError(const SavedError&) = delete;
  SavedError& operator=(const SavedError&) = delete;

  int code() const { return code_; }
  const std::string& text() const { return text_; }

 private:
  int code_;
  std::string text_;
};

}  // namespace rt
