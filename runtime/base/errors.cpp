/*
 * Holds one error code and its text for the whole process; fail() sets both together, clearError()
 * resets both.
 */
#include "runtime/base/errors.h"

namespace rt {
namespace {
int g_code = 0;
std::string g_text;
}  // namespace

bool fail(int code, std::string_view text) {
  g_code = code;
  g_text.assign(text);
  return false;
}

void clearError() {
  g_code = 0;
  g_text.clear();
}

int errorCode() { return g_code; }
const std::string& errorText() { return g_text; }

}  // namespace rt
