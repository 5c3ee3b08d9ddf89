#!/usr/bin/env bash
# "Delete A Project" in the real program on the demo data: choose a project in the pick list by
# typing its code, Del deletes its log entries (as Enter would) and the program is back in the
# menu; afterwards LOG.DAT holds none of the project's entries and every other one untouched,
# and ARCHIVE.DAT is as it was.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv

e2e_dump "$data" LOG.DAT >"$E2E_TMP/log_before.csv"
e2e_dump "$data" ARCHIVE.DAT >"$E2E_TMP/arc_before.csv"

project=$(e2e_busiest_project "$E2E_TMP/log_before.csv")
[ -n "$project" ] || e2e_fail "no project with log entries in the demo data"

e2e_project_run "$data" "$project" "SELECT PROJECT THEN ENTER TO DELETE" "Locate Project Code" DC Down Down Down Down

e2e_dump "$data" LOG.DAT >"$E2E_TMP/log_after.csv"
e2e_dump "$data" ARCHIVE.DAT >"$E2E_TMP/arc_after.csv"
python3 "$(dirname "$E2E_LIB")/project_run_check.py" delete "$project" "$E2E_TMP"/log_before.csv \
  "$E2E_TMP"/arc_before.csv "$E2E_TMP"/log_after.csv "$E2E_TMP"/arc_after.csv ||
  e2e_fail "the delete run did not delete exactly the project's entries"
echo "PASS"
