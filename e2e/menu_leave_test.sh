#!/usr/bin/env bash
# Leaving the main menu ends the program at once with exit code 0 and runs no item: Esc,
# Ctrl-Esc (where the terminal reports it) and F2, which acts as Ctrl-Esc for the whole run.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
mkdir -p "$data"
cat >"$data/RCVBL.EXE" <<'SH'
#!/bin/sh
echo ran >> ran.txt
SH
chmod +x "$data/RCVBL.EXE"

leave_with() {
  local name=$1
  shift
  e2e_start "$data"
  # Extended keys let tmux pass Ctrl-Esc on to a program that asks for them.
  e2e_tmux set-option -g extended-keys on
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys "$@"
  local code
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "$name: exit code $code, expected 0"
  [ ! -e "$data/ran.txt" ] || e2e_fail "$name ran an item"
  e2e_tmux kill-server >/dev/null 2>&1 || true
  E2E_STARTED=0
}

leave_with Esc Escape
leave_with F2 F2
leave_with Ctrl-Esc C-Escape
leave_with "Down, then F2" Down F2
echo "ok"
