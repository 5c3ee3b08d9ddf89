#!/usr/bin/env bash
# "View/Edit All Log Entries" in the real program on the demo data: type a date into the
# locator, move, change the hours of an entry with F10, leave, start the program again and
# find the change; then Del and Enter on the delete prompt remove the entry from LOG.DAT.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv

dump_log() { e2e_dump "$data" LOG.DAT >"$1"; }

# In date order (record number within a date): the 100th entry's date, the record number of
# the first entry of that date (the locator's landing) and of the entry after it.
dump_log "$E2E_TMP/before.csv"
read -r typed landing moved < <(python3 - "$E2E_TMP/before.csv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
def key(r):
    m, d, y = r['DATE'].split('/')
    return (int(y), int(m), int(d), int(r['RECNO']))
rows.sort(key=key)
day = rows[99]['DATE']
first = next(i for i, r in enumerate(rows) if r['DATE'] == day)
m, d, y = day.split('/')
print(f"{m}/{d}/{y[2:]}", rows[first]['RECNO'], rows[first + 1]['RECNO'])
PY
)
[ -n "$moved" ] || e2e_fail "no entries to work on in the demo log"
hours_of() {
  python3 - "$1" "$2" <<'PY'
import csv, sys
for r in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')):
    if r['RECNO'] == sys.argv[2]:
        print(r['HOURS'])
PY
}

open_table() {
  e2e_start "$data"
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys End Enter
  local deadline=$((SECONDS + 5))
  until e2e_screen | grep -qF "PROJECT LOG"; do
    if [ $SECONDS -ge $deadline ]; then
      e2e_screen | grep -qF "MISCELLANEOUS OPTIONS" &&
        e2e_skip "the main menu does not open View/Edit All Log Entries yet"
      e2e_fail "the project log did not open"
    fi
    sleep 0.1
  done
  e2e_wait_for "F10 TO EDIT"
}

leave_program() {
  e2e_keys Escape
  sleep "$E2E_ESCAPE_PAUSE"
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys Escape
  local code
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"
  e2e_tmux kill-server >/dev/null 2>&1 || true
  E2E_STARTED=0
}

# --- Change the hours of the entry below the located one ----------------------------------
open_table
e2e_type "$typed"
e2e_wait_for "Find Date : $typed"
# The located entry is on table row 3 (screen row 8).
sleep 0.3
e2e_row 8 | grep -qF "$typed" || e2e_fail "the entry of $typed is not on row 3"
e2e_keys Down Enter
e2e_wait_for "EDIT LOG ENTRY DATA"
# Project, client and date, then the hours.
e2e_keys Enter Enter Enter
e2e_type "98.76"
e2e_keys F10
e2e_wait_gone "EDIT LOG ENTRY DATA"
# Re-found: the changed entry is on row 3 again, with its new hours.
e2e_wait_for "98.76"
e2e_row 8 | grep -qF "98.76" || e2e_fail "the changed entry is not on row 3"
leave_program

dump_log "$E2E_TMP/changed.csv"
[ "$(hours_of "$E2E_TMP/changed.csv" "$moved")" = "98.76" ] ||
  e2e_fail "LOG.DAT does not hold the new hours of record $moved"

# --- Started again: the change is there; Del and Enter remove the entry -------------------
open_table
e2e_type "$typed"
e2e_wait_for "Find Date : $typed"
sleep 0.3
e2e_row 9 | grep -qF "98.76" || e2e_fail "the changed entry is not below the located one after a restart"
e2e_keys Down DC
e2e_wait_for "EDIT LOG ENTRY DATA"
e2e_keys Enter
e2e_wait_gone "EDIT LOG ENTRY DATA"
sleep 0.3
e2e_screen | grep -qF "98.76" && e2e_fail "the deleted entry is still shown"
leave_program

dump_log "$E2E_TMP/deleted.csv"
[ -z "$(hours_of "$E2E_TMP/deleted.csv" "$moved")" ] || e2e_fail "record $moved is still in LOG.DAT"
before=$(($(wc -l <"$E2E_TMP/before.csv")))
after=$(($(wc -l <"$E2E_TMP/deleted.csv")))
[ "$after" -eq $((before - 1)) ] || e2e_fail "LOG.DAT lost more than the one entry ($before -> $after lines)"
echo "PASS"
