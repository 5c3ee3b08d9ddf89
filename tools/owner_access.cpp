#include "tools/owner_access.h"

#include "runtime/base/errors.h"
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

bool unlock(rt::DataFile& file, rt::DataFile* copy, int passwordFd, bool forWriting, std::string& error) {
  const rt::FileLayout& layout = file.layout();
  if ((layout.attributes & rt::fileattr::Owned) == 0) return true;
  const int32_t count = file.records();
  if (rt::errorCode() != rt::err::None) {
    error = rt::errorText();
    return false;
  }
  // Reading an empty file needs no password, so none is asked for.
  if (!forWriting && count == 0) return true;
  // Records let the password be checked at once; without them a typing slip would become
  // the file's password, so it is typed twice.
  const bool confirm = forWriting && count == 0;
  Password password;
  bool got = passwordFd >= 0
                 ? password.readFromFd(passwordFd, error)
                 : password.askOnTerminal(std::string("Owner password for ") + layout.fileName + ": ", confirm, error);
  if (!got) return false;
  if (forWriting && !nineDigits(password.text())) {
    error = "the owner password must be nine decimal digits";
    return false;
  }
  file.setOwnerPassword(password.text());
  if (copy != nullptr && rt::errorCode() == rt::err::None) copy->setOwnerPassword(password.text());
  password.wipe();
  if (rt::errorCode() != rt::err::None) {
    error = rt::errorText();
    return false;
  }
  if (count > 0) {
    // Reading a record checks the password.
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

}  // namespace

bool unlockOwnedFile(rt::DataFile& file, int passwordFd, bool forWriting, std::string& error) {
  return unlock(file, nullptr, passwordFd, forWriting, error);
}

bool unlockOwnedCopy(rt::DataFile& source, rt::DataFile& copy, int passwordFd, std::string& error) {
  return unlock(source, &copy, passwordFd, false, error);
}

}  // namespace hwdata
