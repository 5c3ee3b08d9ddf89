#!/usr/bin/env bash
# The terminal under the real program: the 80 x 25 screen sits in the top-left corner of a
# bigger pane, a smaller pane shows a notice until it is big enough again, Ctrl-C, Ctrl-Z,
# Ctrl-S and Ctrl-Q are keys (they neither end, stop nor freeze the program), and a request
# to end from outside gives the terminal back before the program goes; an eight-colour
# terminal without UTF-8 shows the same menu in ASCII with its colours.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
mkdir -p "$data"
e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"

# Bigger: the menu stays where it was, and nothing is drawn beyond column 80 or row 25.
e2e_tmux resize-window -t "$E2E_SESSION" -x 100 -y 30
sleep 0.3
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_row 4 | grep -qF "MISCELLANEOUS OPTIONS" || e2e_fail "the menu moved in a bigger pane"
beyond=$(e2e_screen | while IFS= read -r line; do printf '%s' "${line:80}"; done | tr -d ' ')
[ -z "$beyond" ] || e2e_fail "text beyond column 80: '$beyond'"
below=$(e2e_screen | sed -n '26,30p' | tr -d ' \n')
[ -z "$below" ] || e2e_fail "text below row 25: '$below'"

# Smaller: a notice instead of a cut screen; big enough again: the screen comes back.
e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 20
e2e_wait_for "at least 80 x 25"
e2e_wait_gone "MISCELLANEOUS OPTIONS"
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_wait_gone "at least 80 x 25"

# Keys that would signal or freeze a program in normal terminal modes.
lit() { e2e_screen_attrs | sed -n "${1}p"; }
first=$(lit 6)
e2e_keys C-c C-z C-s C-q
sleep 0.3
[ -z "$(e2e_exit_code)" ] || e2e_fail "a control key ended the program"
e2e_keys Down
sleep 0.3
[ "$(lit 6)" != "$first" ] || e2e_fail "the menu did not answer after Ctrl-S / Ctrl-Q"
e2e_keys Up

# Ended from outside: the terminal is given back (the menu's screen is gone) and the
# signal ends the program as it would have.
pane=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')
program=$(ps -o pid= --ppid "$pane" | head -n 1 | tr -d ' ')
[ -n "$program" ] || e2e_fail "cannot find the program's process"
kill -TERM "$program"
code=$(e2e_wait_exit)
[ "$code" = 143 ] || e2e_fail "exit code $code after SIGTERM, expected 143"
e2e_wait_gone "MISCELLANEOUS OPTIONS"
e2e_stop

# An eight-colour terminal in a locale without UTF-8: frames in ASCII look-alikes, and the
# highlighted item still stands out (black on light grey) from the others (bright white on
# blue, shown as bold white).
if infocmp screen >/dev/null 2>&1; then
  E2E_TERM=screen E2E_LANG=C e2e_start "$data"
  e2e_wait_for "+------ MISCELLANEOUS OPTIONS -------+"
  e2e_row 6 | grep -qF "|         Accounts Receivable        |" || e2e_fail "ASCII frame missing"
  e2e_screen | grep -q '[^ -~]' && e2e_fail "characters outside ASCII in the C locale"
  e2e_screen_attrs | sed -n 6p | grep -qF $'\e[30m\e[47mAccounts Receivable' ||
    e2e_fail "the chosen item is not black on light grey: $(e2e_screen_attrs | sed -n 6p | cat -v)"
  e2e_screen_attrs | sed -n 7p | grep -qF $'\e[1m\e[37m\e[44m' ||
    e2e_fail "the other items are not bright white on blue: $(e2e_screen_attrs | sed -n 7p | cat -v)"
  e2e_keys F2
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "exit code $code after F2, expected 0"
fi
echo "ok"
