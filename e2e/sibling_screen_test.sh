#!/usr/bin/env bash
# A sibling program run from the menu starts on a blank screen with the cursor at row 25,
# column 1, in the terminal's normal modes, never on the shell's screen from before SUNDRY
# started; Ctrl-C while it runs ends it and not SUNDRY, and the menu comes back.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
mkdir -p "$data"
# A stand-in for the receivables program: it tells that it runs, notes its terminal modes,
# and waits until the test lets it end.
cat >"$data/RCVBL.EXE" <<'SH'
#!/bin/sh
rm -f done
stty -a > modes.txt
echo started >> started.txt
while [ ! -f done ]; do sleep 0.05; done
SH
chmod +x "$data/RCVBL.EXE"

wait_file() {
  local file=$1 lines=$2 deadline=$((SECONDS + 10))
  until [ -f "$file" ] && [ "$(wc -l <"$file")" -ge "$lines" ]; do
    [ $SECONDS -ge $deadline ] && e2e_fail "$file did not reach $lines lines"
    sleep 0.05
  done
}

# The shell's screen before SUNDRY starts has a line on it.
e2e_start "$data" bash -c 'echo "OLD SHELL SCREEN"; exec "$0"' "$SUNDRY_BIN"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Enter
wait_file "$data/started.txt" 1
sleep 0.2
if [ -n "$(e2e_screen | tr -d ' \n')" ]; then e2e_fail "the sibling program's screen is not blank"; fi
cursor=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_x},#{cursor_y}')
[ "$cursor" = "0,24" ] || e2e_fail "the cursor is at $cursor (x,y from 0), not at row 25, column 1"
grep -q ' icanon' "$data/modes.txt" || e2e_fail "the sibling program did not get the normal modes"
touch "$data/done"
e2e_wait_for "MISCELLANEOUS OPTIONS"

# Ctrl-C while it runs ends the sibling program; SUNDRY stays and shows its menu again.
e2e_keys Enter
wait_file "$data/started.txt" 2
e2e_keys C-c
e2e_wait_for "MISCELLANEOUS OPTIONS"
sleep 0.3
[ -z "$(e2e_exit_code)" ] || e2e_fail "SUNDRY ended with the sibling program"

e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code after Esc, expected 0"
# The user's own screen is back as it was.
e2e_wait_for "OLD SHELL SCREEN"
echo "ok"
