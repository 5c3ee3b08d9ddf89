#!/usr/bin/env bash
# "Messages" in the real program on the demo data: type a new remit-to line, save with Enter
# on "Enter to Save", open the form again in the same run and change the thank-you line
# (the second save checks for other stations' changes first), leave, start the program again
# and find both texts on the form and in MESSAGES.DAT, which still holds one record.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data"

dump_messages() { e2e_dump "$data" MESSAGES.DAT | tail -n +2 | tr -d '\r'; }
[ -n "$(dump_messages)" ] || e2e_fail "the demo data has no messages record"

# From the main menu's first item down to "Messages" (the eighth), or back to it.
open_messages() {
  e2e_keys Home Down Down Down Down Down Down Down Enter
  e2e_wait_for "These messages will appear on your reports"
}

e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
open_messages
e2e_type "PO Box 9 Salem"
e2e_keys Enter Enter Enter
e2e_wait_gone "These messages will appear on your reports"

open_messages
e2e_screen | grep -qF "Remit To  :PO Box 9 Salem" || e2e_fail "the saved remit-to line is not shown"
e2e_keys Enter
e2e_type "Thanks again!"
e2e_keys Enter Enter
e2e_wait_gone "These messages will appear on your reports"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"
e2e_stop

after=$(dump_messages)
[ "$after" = "1,PO Box 9 Salem,Thanks again!" ] || e2e_fail "MESSAGES.DAT holds '$after'"

# Started again: the form shows both texts; leaving it untouched writes nothing.
e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
open_messages
e2e_screen | grep -qF "Remit To  :PO Box 9 Salem" || e2e_fail "the remit-to line is not kept"
e2e_screen | grep -qF "Thank You :Thanks again!" || e2e_fail "the thank-you line is not kept"
e2e_keys Escape
sleep "$E2E_ESCAPE_PAUSE"
e2e_wait_gone "These messages will appear on your reports"
e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"
[ "$(dump_messages)" = "$after" ] || e2e_fail "leaving the form changed MESSAGES.DAT"
echo "PASS"
