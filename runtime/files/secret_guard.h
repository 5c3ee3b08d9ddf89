// While a secret (the owner password, the key derived from it) is in memory, a crash must not
// write it to disk: core dumps are off for the process as long as one guard is engaged, and
// back as they were once the last lets go. The secret's own bytes belong in locked memory
// (sodium_malloc, sodium_mlock), so they are never swapped out either. No errors: a system
// that refuses to turn dumps off leaves them as they were.
#pragma once

namespace rt {

class SecretGuard {
 public:
  SecretGuard() = default;
  ~SecretGuard() { release(); }
  SecretGuard(const SecretGuard&) = delete;
  SecretGuard& operator=(const SecretGuard&) = delete;

  // Engages the guard (again is nothing); core dumps are off from then on.
  void engage();
  // Lets go (when not engaged, nothing); the last guard to let go turns dumps back on.
  void release();
  bool engaged() const { return engaged_; }

 private:
  bool engaged_ = false;
};

}  // namespace rt
