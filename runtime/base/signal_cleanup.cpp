#include "runtime/base/signal_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace rt {
namespace {

// A report for the screen and the viewer's index are the most a run has at once.
constexpr int Slots = 16;
constexpr size_t PathSize = 4096;

// A slot is free, being filled, or kept; a handler reads only kept slots, so it never sees a
// path half written.
enum : int { Free = 0, Filling = 1, Kept = 2 };
std::atomic<int> g_state[Slots];
char g_paths[Slots][PathSize];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers read it");

}  // namespace

int keepForRemovalAtSignal(const char* path) {
  const size_t length = std::strlen(path);
  if (length == 0 || length >= PathSize) return -1;
  for (int i = 0; i < Slots; ++i) {
    int expected = Free;
    if (!g_state[i].compare_exchange_strong(expected, Filling)) continue;
    std::memcpy(g_paths[i], path, length + 1);
    g_state[i].store(Kept);
    return i;
  }
  return -1;
}

void forgetRemovalAtSignal(int slot) {
  if (slot < 0 || slot >= Slots) return;
  g_state[slot].store(Free);
}

void removeFilesAtSignal() {
  for (int i = 0; i < Slots; ++i) {
    if (g_state[i].load() == Kept) (void)::unlink(g_paths[i]);
  }
}

}  // namespace rt
