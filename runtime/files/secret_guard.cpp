/*
 * Counts engaged guards process-wide under one mutex: the first saves and clears the dumpable
 * flag, the last puts the saved value back.
 */
#include "runtime/files/secret_guard.h"

#include <sys/prctl.h>

#include <mutex>

namespace rt {
namespace {

std::mutex g_lock;
int g_engaged = 0;
int g_dumpableBefore = 1;

}  // namespace

void SecretGuard::engage() {
  if (engaged_) return;
  engaged_ = true;
  const std::lock_guard<std::mutex> hold(g_lock);
  if (g_engaged++ == 0) {
    const int before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    // A failed query gives -1, which is no settable value, so 1 is kept instead.
    g_dumpableBefore = before < 0 ? 1 : before;
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }
}

void SecretGuard::release() {
  if (!engaged_) return;
  engaged_ = false;
  const std::lock_guard<std::mutex> hold(g_lock);
  // A process already at 0 before the first guard stays at 0.
  if (--g_engaged == 0) prctl(PR_SET_DUMPABLE, g_dumpableBefore, 0, 0, 0);
}

}  // namespace rt
