#!/usr/bin/env bash
# "Archive A Project" in the real program on the demo data: choose a project in the pick list
# by typing its code, Enter archives it and the program is back in the menu; afterwards
# ARCHIVE.DAT holds every entry the project had in LOG.DAT, with the same values, and LOG.DAT
# none, its other entries untouched.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv

e2e_dump "$data" LOG.DAT >"$E2E_TMP/log_before.csv"
e2e_dump "$data" ARCHIVE.DAT >"$E2E_TMP/arc_before.csv"

project=$(e2e_busiest_project "$E2E_TMP/log_before.csv")
[ -n "$project" ] || e2e_fail "no project with log entries in the demo data"

e2e_project_run "$data" "$project" "SELECT PROJECT THEN ENTER TO ARCHIVE" "Locate project Code" Enter Down

e2e_dump "$data" LOG.DAT >"$E2E_TMP/log_after.csv"
e2e_dump "$data" ARCHIVE.DAT >"$E2E_TMP/arc_after.csv"
python3 "$(dirname "$E2E_LIB")/project_run_check.py" archive "$project" "$E2E_TMP"/log_before.csv \
  "$E2E_TMP"/arc_before.csv "$E2E_TMP"/log_after.csv "$E2E_TMP"/arc_after.csv ||
  e2e_fail "the archive run did not move the project's entries exactly"
echo "PASS"
