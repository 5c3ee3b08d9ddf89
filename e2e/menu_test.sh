#!/usr/bin/env bash
# The main menu of the real program in an 80 x 25 tmux pane: it appears with its title,
# arrows and Enter choose, "Accounts Receivable" runs RCVBL.EXE from the data directory and
# the menu comes back with the highlight where it was, F1 shows its help, and Esc ends the
# program with exit code 0.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
mkdir -p "$data"
cp "$(dirname "$SUNDRY_BIN")/LOG.HLP" "$data/LOG.HLP" 2>/dev/null ||
  cp "$(dirname "$E2E_LIB")/../help/LOG.HLP" "$data/LOG.HLP"
# A stand-in for the receivables program: it leaves a marker and a line on the screen.
cat >"$data/RCVBL.EXE" <<'SH'
#!/bin/sh
echo "receivables ran" >> ran.txt
SH
chmod +x "$data/RCVBL.EXE"

e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
for item in "Accounts Receivable" "Archive A Project" "Roll Up Menu" "View/Edit All Log Entries"; do
  e2e_screen | grep -qF "$item" || e2e_fail "menu item '$item' is missing"
done
# Row 4 is the top line of the menu window with the title in it.
e2e_row 4 | grep -qF "MISCELLANEOUS OPTIONS" || e2e_fail "the title is not on row 4"

# The highlight: the attributes of the row of an item differ where the bar stands.
highlighted() { e2e_screen_attrs | sed -n "${1}p"; }
# Waits until row 6 is lit (is / isnt the first item's lit look), failing with $2 on time-out.
wait_first_row() {
  local want=$1 message=$2 deadline=$((SECONDS + 10))
  while :; do
    local now
    now=$(highlighted 6)
    if [ "$want" = is ] && [ "$now" = "$first_row_lit" ]; then return; fi
    if [ "$want" = isnt ] && [ "$now" != "$first_row_lit" ]; then return; fi
    [ $SECONDS -ge $deadline ] && e2e_fail "$message"
    sleep 0.05
  done
}
first_row_lit=$(highlighted 6)

# F1: the help of the menu, any key closes it.
e2e_keys F1
e2e_wait_for "the main menu of SUNDRY"
e2e_keys Space
e2e_wait_gone "the main menu of SUNDRY"
e2e_wait_for "MISCELLANEOUS OPTIONS"

# Arrows move the highlight away and back; Enter runs the first item.
e2e_keys Down
wait_first_row isnt "Down did not move the highlight off the first item"
e2e_keys Up
wait_first_row is "Up did not bring the highlight back"
e2e_keys Enter
deadline=$((SECONDS + 10))
until [ -f "$data/ran.txt" ]; do
  [ $SECONDS -ge $deadline ] && e2e_fail "RCVBL.EXE was not run"
  sleep 0.05
done
e2e_wait_for "MISCELLANEOUS OPTIONS"
wait_first_row is "the highlight is not back on Accounts Receivable"
# The data files were opened again after the program: every one is there.
for f in LOG PROJECTS PRINTER OWNER ARCHIVE STATUS CLIENTS TERMS TRANSACT MESSAGES ROLL_UP; do
  [ -f "$data/$f.DAT" ] || e2e_fail "$f.DAT is missing after the sibling program ran"
done

# Enter again runs the same item (the choice is remembered).
e2e_keys Enter
deadline=$((SECONDS + 10))
until [ "$(wc -l <"$data/ran.txt")" -ge 2 ]; do
  [ $SECONDS -ge $deadline ] && e2e_fail "Enter did not run the remembered item again"
  sleep 0.05
done
e2e_wait_for "MISCELLANEOUS OPTIONS"

e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code after Esc, expected 0"
[ "$(wc -l <"$data/ran.txt")" -eq 2 ] || e2e_fail "Esc ran an item"
echo "ok"
