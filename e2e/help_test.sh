#!/usr/bin/env bash
# F1 in a data directory without a help file of its own (as `hwdata demo` makes one) shows
# the help that travels with the program; a LOG.HLP of another program's format in the data
# directory is passed over. Installed, the program finds it under share/sundry.
set -euo pipefail
. "$E2E_LIB"

check_help() {
  local dir=$1 program=$2
  e2e_start "$dir" "$program"
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys F1
  e2e_wait_for "the main menu of SUNDRY"
  e2e_screen | grep -qF "not found" && e2e_fail "the help file was not found"
  e2e_keys Space
  e2e_wait_gone "the main menu of SUNDRY"
  e2e_keys Escape
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "exit code $code after Esc, expected 0"
  e2e_stop
}

data="$E2E_TMP/data"
mkdir -p "$data"
check_help "$data" "$SUNDRY_BIN"

# Another program's help file of the same name, in a format of its own.
printf 'HLP\032\000\001\002[OPT_MENU]\000binary' >"$data/LOG.HLP"
check_help "$data" "$SUNDRY_BIN"

# Installed: bin/SUNDRY and share/sundry/LOG.HLP under one prefix.
prefix="$E2E_TMP/prefix"
mkdir -p "$prefix/bin" "$prefix/share/sundry"
cp "$SUNDRY_BIN" "$prefix/bin/SUNDRY"
cp "$SUNDRY_HELP" "$prefix/share/sundry/LOG.HLP"
rm -f "$data/LOG.HLP"
check_help "$data" "$prefix/bin/SUNDRY"
echo "ok"
