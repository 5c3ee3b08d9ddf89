// "EDIT STATUS": the status-code form: adds, changes, deletes or shows the status code in
// data::STA as the action code says, on the form engine. A code that another record of
// STATUS.DAT already has (letter case counts) is refused on the field. Opens and closes its
// own window; file errors are reported through CHKERR.
#pragma once

// In: g::ActionCode (1 add, 2 change, 3 delete, 4 show) and data::STA (for 2 to 4 the code
// read last from STATUS.DAT). Out: g::ActionCode 0 when the code was written or deleted, or a
// shown code confirmed; otherwise unchanged. After an add or a change, STATUS.DAT's pointer()
// is the record written. The form message is blank afterwards.
void STATUS_FORM();
