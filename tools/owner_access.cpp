#include "tools/owner_access.h"

#include "runtime/errors.h"
#include "tools/password.h"

namespace hwdata {

namespace {

// Every program of the system expects the owner password to be nine decimal digits, so a
// file is only ever written under such a password.
bool nineDigits(std::string_view text) {
  if (text.size() != 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool unlockOwnedFile(rt::DataFile& file, int passwordFd, bool forWriting, std::string& error) {
  const rt::FileLayout& layout = file.layout();
  if ((layout.attributes & rt::fileattr::Owned) == 0) return true;
  // Reading an empty file needs no password, so none is asked for.
  if (!forWriting) {
    const int32_t stored = file.records();
    if (rt::errorCode() != rt::err::None) {
      error = rt::errorText();
      return false;
    }
    if (stored == 0) return true;
  }
  Password password;
  bool got = passwordFd >= 0
                 ? password.readFromFd(passwordFd, error)
                 : password.askOnTerminal(std::string("Owner password for ") + layout.fileName + ": ",
                                          forWriting, error);
  if (!got) return false;
  if (forWriting && !nineDigits(password.text())) {
    error = "the owner password must be nine decimal digits";
    return false;
  }
  file.setOwnerPassword(password.text());
  password.wipe();
  if (rt::errorCode() != rt::err::None) {
    error = rt::errorText();
    return false;
  }
  // A file with records tells at once whether the password is right: reading one checks it.
  const int32_t count = file.records();
  if (rt::errorCode() != rt::err::None) {
    error = rt::errorText();
    return false;
  }
  if (count > 0) {
    file.setPhysical();
    file.next();
    if (rt::errorCode() != rt::err::None) {
      error = rt::errorText();
      return false;
    }
    file.setPhysical();
  }
  return true;
}

}  // namespace hwdata
