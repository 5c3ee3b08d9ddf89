// The field checks of the client form: the code's duplicate test and lock, the saved client
// code, and the F3 lookups of the terms and the status. Each is a forms::FormHook; they read
// and write the client buffer and the shared codes, and report unexpected file errors through
// CHKERR. The status lookup calls the status table that the form's caller handed over.
#pragma once

#include "forms/form_engine.h"

namespace forms::client {

// Code (field 2): "Creates Duplicate Entry!" when another client has the code; otherwise an
// existing client's code is put back as it was (the saved client code), without a word.
void checkCode(FormRun& form);
// Terms (field 3), on F3 only: the terms lookup; the field takes the first two characters of
// the term it leaves in the terms buffer.
void lookUpTerms(FormRun& form);
// Name (field 4): the code typed so far becomes the saved client code.
void keepCode(FormRun& form);
// Status (field 10), on F3 only: `statuses`, the status table in lookup mode; a pick fills
// the field with the first six characters of the status, nothing picked leaves the cursor
// there.
void lookUpStatus(FormRun& form, const Lookup& statuses);
// After an add, a change or a confirmed show: the client rewritten with its saved code and
// today's date as the last contact (not for a client without a code).
void stampLastContact(FormRun& form);

}  // namespace forms::client
