// The client form's field checks and lookups.
#include "forms/fu_update_fields.h"

#include <string>

#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/ui/keyboard.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/prompts.h"

namespace forms::client {
namespace {

// Field numbers of the form (data fields from 2 in cursor order).
constexpr int CodeField = 2;
constexpr int TermsField = 3;
constexpr int StatusField = 10;

bool leftWithF3() { return rt::keyCode() == rt::key::F3; }

// A lookup procedure called as the form calls one: the action code 4 (select) while it runs
// and the caller's code back afterwards; the form message of this form kept, whatever the
// screens of the lookup did with it. True when something was chosen (0 came back).
bool runLookup(const Lookup& lookup) {
  const int16_t kept = g::ActionCode;
  const std::string message(g::FormMessage.raw());
  g::ActionCode = g::action::Show;
  if (lookup) lookup();
  const bool chosen = g::ActionCode == g::action::None;
  g::ActionCode = kept;
  g::FormMessage.set(message);
  return chosen;
}

// Reads the looked-up file by the key value put into its buffer, so that the lookup table
// opens on the match. A value not on file is no error: then no record is left current, and
// the table opens at the first value at or after the one typed rather than on whichever
// record was read last (a status kept cut to six characters opens on its full code).
void getForLookup(rt::DataFile& file, rt::Key key, const char* location) {
  file.get(key);
  if (rt::errorCode() == rt::err::RecordNotFound) {
    file.get(int32_t{0});
    return;
  }
  CHKERR(location);
}

}  // namespace

void checkCode(FormRun& form) {
  // F3 ends the accept without taking the typed text: take it, as Enter would.
  if (leftWithF3()) form.fields().updateCurrent();
  const bool repeated = data::CLI_FILE.duplicate(data::CLI_CODE_KEY);
  CHKERR("FU_UPDATE code");
  if (repeated) {
    form.refuse(CodeField, "Creates Duplicate Entry!");
    return;
  }
  // Log entries, projects and the archive name a client by its code: once the client is on
  // file its code stays.
  if (g::ActionCode != g::action::Add && data::CLI.CODE.raw() != g::SavedClient.raw()) {
    data::CLI.CODE.set(g::SavedClient.raw());
    form.fields().display();
  }
}

void lookUpTerms(FormRun& form) {
  if (!leftWithF3()) return;
  form.fields().update();
  data::TER.TERM.set(data::CLI.TERMS.raw());
  getForLookup(data::TER_FILE, data::TER_TER_KEY, "FU_UPDATE terms");
  if (!runLookup(TERMS)) {
    form.select(TermsField);
    return;
  }
  form.markChanged();
  data::CLI.TERMS.set(data::TER.TERM.raw());  // its first two characters
  form.fields().display();
}

void keepCode(FormRun&) { g::SavedClient.set(data::CLI.CODE.raw()); }

void lookUpStatus(FormRun& form, const Lookup& statuses) {
  if (!leftWithF3()) return;
  form.fields().update();
  data::STA.STATUS.set(data::CLI.STATUS.raw());
  getForLookup(data::STA_FILE, data::STA_K1, "FU_UPDATE status");
  if (!runLookup(statuses)) {
    form.select(StatusField);
    return;
  }
  form.markChanged();
  data::CLI.STATUS.set(data::STA.STATUS.raw());  // its first six characters
  form.fields().display();
}

void stampLastContact(FormRun&) {
  if (g::SavedClient.view().empty()) return;
  data::CLI.CODE.set(g::SavedClient.raw());
  data::CLI_FILE.setKey(data::CLI_CODE_KEY);
  data::CLI.LASTDTE.set(rt::today());
  data::CLI_FILE.put();
  CHKERR("FU_UPDATE stamp");
}

}  // namespace forms::client
