// The archived-entry form: adds, changes, deletes or shows the archive entry in data::ARC as
// the action code says, on the form engine; there is no save prompt, so completing the total
// saves. Opens and closes its own window; file errors are reported through CHKERR.
#pragma once

// In: g::ActionCode (the archive log table gives 2 change or 3 delete; 1 add and 4 show work
// as on every form) and data::ARC (the entry read last from ARCHIVE.DAT). Out: g::ActionCode
// 0 when the entry was written or deleted, or a shown entry confirmed; otherwise unchanged.
// After a change ARCHIVE.DAT's pointer() is the entry written. The form message is blank.
void EDIT_ARCH();
