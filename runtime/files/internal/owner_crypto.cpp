/*
 * Holds a password and the key derived from it in sodium_malloc memory and uses the key to seal
 * and open records. A caller sets the password, then derives the key with a salt, and only then
 * seals or opens. deriveOwnerKey joins the salt check, the derivation and the password check, and
 * turns each failure into an error naming the file.
 */
#include "runtime/files/internal/owner_crypto.h"

#include <sodium.h>

#include <cstring>

#include "runtime/base/errors.h"

namespace rt {
namespace {

// Sealed with its terminating NUL, 18 bytes, so a check value is 58 bytes long. Changing the text
// makes stored check values fail to match.
constexpr char kCheckText[] = "owner key check 1";

bool sodiumReady() {
  // sodium_init gives 1 when the library is already initialised, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Lowest byte first whatever the machine's byte order, so files open elsewhere: 258 gives 02 01 00
// 00 00 00 00 00.
void associatedData(int64_t recordNumber, uint8_t out[8]) {
  auto u = static_cast<uint64_t>(recordNumber);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

static_assert(OwnerSecret::kSaltSize == crypto_pwhash_SALTBYTES);
static_assert(OwnerSecret::kSealOverhead ==
              crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES);

OwnerSecret::~OwnerSecret() { clear(); }

void OwnerSecret::clear() {
  if (password_) sodium_free(password_);  // zeroes before freeing
  if (key_) sodium_free(key_);
  password_ = nullptr;
  key_ = nullptr;
  passwordSize_ = 0;
  // Comes last, once both secrets are wiped.
  dumpsOff_.release();
}

bool OwnerSecret::setPassword(std::string_view password) {
  clear();
  if (!sodiumReady()) return false;
  // Before the first byte is copied: a crash from here on writes no core.
  dumpsOff_.engage();
  password_ = static_cast<char*>(sodium_malloc(password.size() + 1));
  if (!password_) {
    dumpsOff_.release();
    return false;
  }
  std::memcpy(password_, password.data(), password.size());
  password_[password.size()] = '\0';
  passwordSize_ = password.size();
  return true;
}

bool OwnerSecret::deriveKey(const uint8_t* salt) {
  if (!password_ || !sodiumReady()) return false;
  // A held key belongs to the current password, since setPassword clears it, so only the salt
  // needs comparing to skip the slow derivation.
  if (key_ && sodium_memcmp(salt_, salt, kSaltSize) == 0) return true;
  if (!key_) key_ = static_cast<uint8_t*>(sodium_malloc(crypto_aead_xchacha20poly1305_ietf_KEYBYTES));
  if (!key_) return false;
  if (crypto_pwhash(key_, crypto_aead_xchacha20poly1305_ietf_KEYBYTES, password_, passwordSize_, salt,
                    crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    // A key that is not null must match salt_, so a failed derivation leaves none.
    sodium_free(key_);
    key_ = nullptr;
    return false;
  }
  std::memcpy(salt_, salt, kSaltSize);
  return true;
}

std::string OwnerSecret::seal(int64_t recordNumber, const void* plain, size_t size) const {
  // A 100-byte record gives 140 bytes: nonce in 0 to 23, ciphertext in 24 to 123, tag in 124 to
  // 139.
  std::string out(kSealOverhead + size, '\0');
  auto* nonce = reinterpret_cast<uint8_t*>(out.data());
  randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  uint8_t ad[8];
  associatedData(recordNumber, ad);
  unsigned long long sealedSize = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &sealedSize,
                                             static_cast<const uint8_t*>(plain), size, ad, sizeof ad, nullptr, nonce,
                                             key_);
  return out;
}

bool OwnerSecret::open(int64_t recordNumber, std::string_view sealed, void* plain, size_t size) const {
  // The exact length keeps decryption from writing past `plain`.
  if (!key_ || sealed.size() != kSealOverhead + size) return false;
  const auto* nonce = reinterpret_cast<const uint8_t*>(sealed.data());
  uint8_t ad[8];
  associatedData(recordNumber, ad);
  unsigned long long plainSize = 0;
  return crypto_aead_xchacha20poly1305_ietf_decrypt(
             static_cast<uint8_t*>(plain), &plainSize, nullptr, nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
             sealed.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, ad, sizeof ad, nonce, key_) == 0 &&
         plainSize == size;
}

std::string OwnerSecret::makeCheck() const { return seal(0, kCheckText, sizeof kCheckText); }

bool OwnerSecret::matchesCheck(std::string_view check) const {
  char text[sizeof kCheckText];
  return open(0, check, text, sizeof text) && std::memcmp(text, kCheckText, sizeof text) == 0;
}

void makeOwnerSalt(uint8_t* salt) {
  sodiumReady();
  randombytes_buf(salt, OwnerSecret::kSaltSize);
}

bool deriveOwnerKey(OwnerSecret& secret, std::string_view file, bool hasSalt, const std::string& salt, bool hasCheck,
                    const std::string& check, bool& verified) {
  const std::string name(file);
  if (!hasSalt || salt.size() != OwnerSecret::kSaltSize) return fail(err::InvalidFile, "No Key Salt: " + name);
  if (!secret.deriveKey(reinterpret_cast<const uint8_t*>(salt.data())))
    return fail(err::DiskError, "Out Of Memory: " + name + ": owner key");
  if (hasCheck && !secret.matchesCheck(check)) return fail(err::WrongPassword, "Wrong Owner Password: " + name);
  // Without a check value any password gets here, and `verified` false tells the caller so. On
  // failure it is left untouched.
  verified = hasCheck;
  return true;
}

}  // namespace rt
