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
python3 - "$project" "$E2E_TMP"/log_before.csv "$E2E_TMP"/arc_before.csv "$E2E_TMP"/log_after.csv \
  "$E2E_TMP"/arc_after.csv <<'PY' || e2e_fail "the archive run did not move the project's entries exactly"
import collections, csv, sys
project, log_before, arc_before, log_after, arc_after = sys.argv[1:]
FIELDS = ['PROJECT', 'CLIENT', 'DATE', 'HOURS', 'JOB', 'STATUS', 'RATE', 'TOTAL']
def entries(path, keep=lambda r: True):
    return collections.Counter(tuple(r[f] for f in FIELDS)
                               for r in csv.DictReader(open(path, newline='', encoding='utf-8')) if keep(r))
ours = lambda r: r['PROJECT'] == project
others = lambda r: r['PROJECT'] != project
moved = entries(log_before, ours)
assert sum(moved.values()) > 0, "the project had no entries"
assert not entries(log_after, ours), "entries of the project are still in LOG.DAT"
assert entries(log_after, others) == entries(log_before, others), "other log entries changed"
added = entries(arc_after) - entries(arc_before)
assert added == moved, f"ARCHIVE.DAT gained {sum(added.values())} entries, the project had {sum(moved.values())}"
assert entries(arc_before) - entries(arc_after) == collections.Counter(), "archived entries were lost"
print(f"{sum(moved.values())} entries of {project} archived")
PY
echo "PASS"
