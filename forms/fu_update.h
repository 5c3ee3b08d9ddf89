// " CLIENT INFORMATION ": the client form: adds, changes, deletes or shows the client in
// data::CLI with its notes (the memo data::CLI_MEMO), on the form engine. The record and the
// notes are one unit for the check against other stations; a code another client has is
// refused and an existing client's code cannot be changed; F3 looks up the terms and the
// status; every save but a delete stamps today's date as the last contact. Opens and closes
// its own window; file errors are reported through CHKERR.
#pragma once

#include "forms/form_settings.h"

// In: g::ActionCode (1 add, 2 change, 3 delete, 4 show), data::CLI and data::CLI_MEMO (for 2
// to 4 the client read last from CLIENTS.DAT) and g::SavedClient (the caller sets it to the
// client's code). Out: g::ActionCode 0 after a delete, 2 after an add or a change, 4 after a
// shown client was confirmed, unchanged when the operator leaves without saving. After an
// add or a change (or a confirmed show) the form message keeps the action's message and
// CLIENTS.DAT's pointer() is the client written; after a delete or a leave it is blank.
// `statuses` is what F3 on the status calls: the status table in lookup mode (the call list
// hands LU_STATUS).
void FU_UPDATE(const forms::Lookup& statuses);
