#!/usr/bin/env bash
# "Print Archives" to the screen in the real program on the demo data: the report viewer
# shows the report with its page header, pages through it, finds a client code, and once it
# is left no temporary file (neither the report's nor the viewer's index) is left behind.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv
e2e_dump "$data" ARCHIVE.DAT >"$E2E_TMP/archive.csv"
# The client that comes last in the report: far below the first screen.
last_client=$(python3 - "$E2E_TMP/archive.csv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
print(max(r['CLIENT'].upper() for r in rows))
PY
)
[ -n "$last_client" ] || e2e_fail "the demo archive is empty"

e2e_start "$data"
e2e_archive_report_to_screen
[ "$(e2e_temp_files "$data")" -ge 1 ] || e2e_fail "the report's temporary file is not there while it is shown"
e2e_row 25 | grep -qE "Rows +1-23 " || e2e_fail "the first screen is not rows 1-23: $(e2e_row 25)"

e2e_keys NPage
e2e_wait_for "Rows 24-46"
e2e_keys C-s
e2e_wait_for "Search for:"
e2e_type "$last_client"
e2e_keys Enter
e2e_wait_for "*** Found ***" 20
e2e_screen | sed -n '2,24p' | grep -qF "$last_client" || e2e_fail "the found line is not on the screen"

e2e_keys Escape
e2e_wait_for "Hourwise Archives"
[ "$(e2e_temp_files "$data")" -eq 0 ] || e2e_fail "a temporary file was left behind: $(ls "$data")"

e2e_keys Escape
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code, expected 0"
echo "ok"
