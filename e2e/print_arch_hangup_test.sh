#!/usr/bin/env bash
# The terminal goes away (SIGHUP) while the archive report is shown on the screen: the
# program ends, and neither the report's temporary file nor the viewer's index is left in the
# data directory.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data"

e2e_start "$data"
e2e_archive_report_to_screen
[ "$(e2e_temp_files "$data")" -ge 1 ] || e2e_fail "the report's temporary file is not there while it is shown"

# The program is the child of the pane's runner script.
runner=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')
program=$(pgrep -P "$runner" | head -1)
[ -n "$program" ] || e2e_fail "the program's process was not found"
kill -HUP "$program"
code=$(e2e_wait_exit)
[ "$code" = 129 ] || e2e_fail "exit code $code, expected 129 (ended by SIGHUP)"
[ "$(e2e_temp_files "$data")" -eq 0 ] || e2e_fail "temporary files were left behind: $(ls "$data")"
echo "ok"
