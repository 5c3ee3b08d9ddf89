// The owner secret of an owned and encrypted data file: the password, held only in locked
// memory that is wiped when it is dropped (core dumps off for the process meanwhile), the record key derived from it
// (Argon2id with the file's salt, interactive cost: about 0.1 s, done at the first record read or write, never at
// open), and the sealing of each record (XChaCha20-Poly1305, the record number as associated
// data). Functions return false on failure and never log or show the password.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/secret_guard.h"

namespace rt {

class OwnerSecret {
 public:
  static constexpr size_t kSaltSize = 16;           // crypto_pwhash_SALTBYTES
  static constexpr size_t kSealOverhead = 24 + 16;  // nonce, then the authentication tag

  OwnerSecret() = default;
  ~OwnerSecret();
  OwnerSecret(const OwnerSecret&) = delete;
  OwnerSecret& operator=(const OwnerSecret&) = delete;

  // Keeps the password (in locked memory) and forgets any key derived from an earlier one.
  // False when locked memory cannot be had.
  bool setPassword(std::string_view password);
  bool hasPassword() const { return password_ != nullptr; }
  // Wipes the password and the key.
  void clear();

  // Derives the record key for `salt` (kSaltSize bytes) unless it is already derived for it.
  bool deriveKey(const uint8_t* salt);
  bool hasKey() const { return key_ != nullptr; }

  // nonce || ciphertext || tag of `plain`, bound to `recordNumber`.
  std::string seal(int64_t recordNumber, const void* plain, size_t size) const;
  // Opens a sealed record into `plain` (`size` bytes); false when the key is wrong, the
  // record was moved to another number or the bytes were changed.
  bool open(int64_t recordNumber, std::string_view sealed, void* plain, size_t size) const;

  // The check value kept in the file's header: a sealed known text that only the right
  // password opens. Record number 0 is never a record's.
  std::string makeCheck() const;
  bool matchesCheck(std::string_view check) const;

 private:
  char* password_ = nullptr;  // sodium_malloc'd, NUL-free, passwordSize_ bytes
  size_t passwordSize_ = 0;
  uint8_t* key_ = nullptr;  // sodium_malloc'd, 32 bytes
  uint8_t salt_[kSaltSize] = {};
  SecretGuard dumpsOff_;  // engaged while the password or the key is held
};

// Fills `salt` with kSaltSize random bytes.
void makeOwnerSalt(uint8_t* salt);

// Derives the record key of `file` from the salt of its header and tells a wrong password by
// its check value (`hasCheck` false: none yet; the first password that writes a record sets it,
// inside that write). False with 47 for a missing or short salt, 48 for a wrong password, 90
// without locked memory. `verified`: a check value matched.
bool deriveOwnerKey(OwnerSecret& secret, std::string_view file, bool hasSalt, const std::string& salt, bool hasCheck,
                    const std::string& check, bool& verified);

}  // namespace rt
