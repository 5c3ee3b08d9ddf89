#!/usr/bin/env bash
# "Printer Setup" in the real program on the demo data: type new codes (a control byte among
# them, typed as its glyph), save with Enter on the last code, leave, start the program again
# and find them on the form and byte for byte in PRINTER.DAT; the fields not on the form keep
# their values.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data"

dump_printer() { e2e_dump "$data" PRINTER.DAT | tail -n +2 | tr -d '\r'; }
before=$(dump_printer)
[ -n "$before" ] || e2e_fail "the demo data has no printer record"

open_setup() {
  e2e_start "$data"
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys Down Down Down Down Down Down Down Down Down Enter
  e2e_wait_for "PRINTER SETUP"
  e2e_wait_for "Compressed Off:"
}

leave_program() {
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys Escape
  local code
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"
  e2e_stop
}

# Bold on, compressed on, reset, bold off; compressed off is left as it was, and Enter on it
# saves at once.
open_setup
e2e_type "1A"
e2e_keys Enter
e2e_type "←G"
e2e_keys Enter
e2e_type "~x"
e2e_keys Enter
e2e_type "1B"
e2e_keys Enter Enter
e2e_wait_gone "PRINTER SETUP"
leave_program

after=$(dump_printer)
# RECNO,BOLD1,BOLD2,COMP1,COMP2,RESET1,RESET2,VIEWER,SINGLEMULTI
old_comp2=$(echo "$before" | cut -d, -f5)
old_rest=$(echo "$before" | cut -d, -f7-)
expected="1,1A,1B,←G,$old_comp2,~x,$old_rest"
[ "$after" = "$expected" ] || e2e_fail "PRINTER.DAT holds '$after', not '$expected'"
[ "$(wc -l < <(dump_printer))" -eq 1 ] || e2e_fail "PRINTER.DAT holds more than one record"

# Started again: the form shows the codes as they were typed.
open_setup
e2e_row 20 | grep -qF "Bold On  :1A" || e2e_fail "bold on is not shown as typed"
e2e_row 20 | grep -qF "Compressed On :←G" || e2e_fail "compressed on is not shown as typed"
e2e_row 20 | grep -qF "Reset Printer :~x" || e2e_fail "reset is not shown as typed"
e2e_row 21 | grep -qF "Bold Off :1B" || e2e_fail "bold off is not shown as typed"
e2e_keys Escape
sleep "$E2E_ESCAPE_PAUSE"
e2e_wait_gone "PRINTER SETUP"
leave_program
echo "PASS"
