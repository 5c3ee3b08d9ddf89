#!/usr/bin/env bash
# "Tag Entries To Reprint" in the real program on the demo data: tag the first three entries
# with Ctrl-T, mark them to reprint with Ctrl-R and find exactly those changed to "N" in
# LOG.DAT; then Alt-T tags every entry and Ctrl-D deletes them all, leaving the log empty.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv

dump_log() { e2e_dump "$data" LOG.DAT >"$1"; }

# Record numbers in date order (record number within a date), and those whose status is "N".
in_date_order() {
  python3 - "$1" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
def key(r):
    m, d, y = r['DATE'].split('/')
    return (int(y), int(m), int(d), int(r['RECNO']))
print(' '.join(r['RECNO'] for r in sorted(rows, key=key)))
PY
}
marked() {
  python3 - "$1" <<'PY'
import csv, sys
rows = csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8'))
print(' '.join(sorted((r['RECNO'] for r in rows if r['STATUS'] == 'N'), key=int)))
PY
}

open_table() {
  e2e_start "$data"
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  # "Tag Entries To Reprint" is the item above the last one.
  e2e_keys End Up Enter
  e2e_wait_for "TAG ENTRIES"
  e2e_wait_for "CTRL-D TO DELETE"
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

# A check mark in the tag column (screen column 77) of table row N (screen row N + 5).
mark_on_row() {
  local line
  line=$(e2e_row $(($1 + 5)))
  [ "${line:76:1}" = "√" ]
}

dump_log "$E2E_TMP/before.csv"
read -r -a order < <(in_date_order "$E2E_TMP/before.csv")
[ ${#order[@]} -ge 3 ] || e2e_fail "the demo log has fewer than three entries"

# --- Ctrl-T on three entries, then Ctrl-R -------------------------------------------------
open_table
e2e_keys C-t Down C-t Down C-t
sleep 0.3
for row in 1 2 3; do mark_on_row $row || e2e_fail "no mark on row $row after Ctrl-T"; done
mark_on_row 4 && e2e_fail "row 4 is marked though it was not tagged"
e2e_keys C-r
sleep 0.5
for row in 1 2 3; do mark_on_row $row || e2e_fail "the mark on row $row went with Ctrl-R"; done
leave_program

dump_log "$E2E_TMP/reprint.csv"
want=$(python3 -c 'import sys; print(" ".join(sorted(set(sys.argv[1].split()) | set(sys.argv[2:5]), key=int)))' \
  "$(marked "$E2E_TMP/before.csv")" "${order[0]}" "${order[1]}" "${order[2]}")
[ "$(marked "$E2E_TMP/reprint.csv")" = "$want" ] ||
  e2e_fail "the entries marked to reprint are not the three tagged ones: $(marked "$E2E_TMP/reprint.csv")"
[ "$(wc -l <"$E2E_TMP/reprint.csv")" -eq "$(wc -l <"$E2E_TMP/before.csv")" ] || e2e_fail "Ctrl-R changed the entry count"

# --- Started again: no marks; Alt-T then Ctrl-D empties the log ---------------------------
open_table
mark_on_row 1 && e2e_fail "the tags of the last visit are still shown"
e2e_keys M-t
deadline=$((SECONDS + 20))
until mark_on_row 17; do
  [ $SECONDS -lt $deadline ] || e2e_fail "Alt-T did not mark every row"
  sleep 0.1
done
e2e_keys C-d
deadline=$((SECONDS + 30))
while e2e_row 6 | grep -q '/'; do
  [ $SECONDS -lt $deadline ] || e2e_fail "the table still shows entries after Ctrl-D"
  sleep 0.1
done
leave_program

dump_log "$E2E_TMP/deleted.csv"
[ "$(wc -l <"$E2E_TMP/deleted.csv")" -le 1 ] || e2e_fail "LOG.DAT still holds entries after Alt-T, Ctrl-D"
echo "PASS"
