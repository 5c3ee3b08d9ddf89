#!/usr/bin/env bash
# "Mark Entries As Printed" in the real program on the demo data: the warning screen, Enter,
# and afterwards no entry of LOG.DAT is still to be printed ("N"), while the entries of other
# statuses and the number of entries are as they were.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv

dump_log() { e2e_dump "$data" LOG.DAT >"$1"; }
count_status() {
  python3 - "$1" "$2" <<'PY'
import csv, sys
print(sum(1 for r in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')) if r['STATUS'] == sys.argv[2]))
PY
}

dump_log "$E2E_TMP/before.csv"
to_print=$(count_status "$E2E_TMP/before.csv" N)
printed=$(count_status "$E2E_TMP/before.csv" Y)
[ "$to_print" -gt 0 ] || e2e_fail "the demo log has no entry to be printed"

e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Down Down Down Down Down Enter
e2e_wait_for "MARK ENTRIES AS PRINTED"
e2e_wait_for "CAUTION"
e2e_wait_for "Enter To Continue - F9 Aborts"
e2e_keys Enter
e2e_wait_gone "MARK ENTRIES AS PRINTED"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"

dump_log "$E2E_TMP/after.csv"
[ "$(count_status "$E2E_TMP/after.csv" N)" = 0 ] || e2e_fail "entries to be printed are left"
[ "$(count_status "$E2E_TMP/after.csv" Y)" = $((printed + to_print)) ] ||
  e2e_fail "the printed entries are not the former ones and the marked ones"
[ "$(wc -l <"$E2E_TMP/after.csv")" = "$(wc -l <"$E2E_TMP/before.csv")" ] ||
  e2e_fail "the number of entries changed"
echo "PASS"
