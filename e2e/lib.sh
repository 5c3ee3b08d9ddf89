# Helpers for end-to-end tests: the built program in an 80 x 25 tmux pane on a private
# socket. Source it from a test script (`. "$E2E_LIB"`); every session is killed and every
# temporary file removed when the script exits, however it exits. A failing helper prints
# what went wrong with the screen as it was, and ends the test with status 1.
#
#   e2e_start DIR [PROGRAM [ARGS...]]  start PROGRAM (default $SUNDRY_BIN) in DIR, with
#                                      TERM=$E2E_TERM and LANG=$E2E_LANG when those are set
#   e2e_stop                           end the session (a later e2e_start begins afresh)
#   e2e_keys KEY...                    tmux key names: Enter Escape F1..F10 BTab Up PPage C-x
#   e2e_type TEXT                      literal text, typed as it stands
#   e2e_wait_for TEXT [SECONDS]        until TEXT is on the screen (default 10 s)
#   e2e_wait_gone TEXT [SECONDS]       until TEXT is no longer on the screen
#   e2e_screen                         the screen as text (25 lines)
#   e2e_screen_attrs                   the screen with its SGR attribute sequences
#   e2e_row N                          screen row N (1-based) as text
#   e2e_wait_exit [SECONDS]            until the program ends; prints its exit code
#   e2e_exit_code                      the exit code, or nothing while it runs
#   e2e_fail MESSAGE                   fail the test, with the screen
#   e2e_skip MESSAGE                   skip the test (status 77)

E2E_SOCKET="sundry-e2e-$$-${RANDOM}${RANDOM}"
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/sundry-e2e.XXXXXX")
E2E_SESSION=main
E2E_STARTED=0
# Waiting after Escape: longer than the program's escape delay, so the next key is not
# taken for the rest of an escape sequence.
E2E_ESCAPE_PAUSE=${E2E_ESCAPE_PAUSE:-0.15}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  if [ "$E2E_STARTED" = 1 ]; then e2e_tmux kill-server >/dev/null 2>&1 || true; fi
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP

e2e_skip() {
  echo "SKIP: $*" >&2
  exit 77
}

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ "$E2E_STARTED" = 1 ]; then
    echo "---- screen ----" >&2
    e2e_tmux capture-pane -p -t "$E2E_SESSION" 2>/dev/null | cat -n >&2 || echo "(no screen)" >&2
    echo "----------------" >&2
    local code
    code=$(e2e_exit_code)
    [ -n "$code" ] && echo "the program has ended with exit code $code" >&2
  fi
  exit 1
}

# The terminal type inside tmux: the best one this machine has a description of.
e2e_term() {
  local t
  for t in tmux-256color screen-256color screen; do
    if infocmp "$t" >/dev/null 2>&1; then echo "$t"; return; fi
  done
  echo screen
}

e2e_start() {
  local dir=$1
  shift
  [ -d "$dir" ] || e2e_fail "e2e_start: no directory $dir"
  local program=("$@")
  if [ ${#program[@]} -eq 0 ]; then
    [ -n "${SUNDRY_BIN:-}" ] || e2e_fail "e2e_start: SUNDRY_BIN is not set"
    program=("$SUNDRY_BIN")
  fi
  command -v tmux >/dev/null 2>&1 || e2e_skip "tmux is not installed"
  [ -x "${program[0]}" ] || command -v "${program[0]}" >/dev/null 2>&1 ||
    e2e_fail "e2e_start: cannot run ${program[0]}"
  rm -f "$E2E_TMP/exit_code"
  # The runner script keeps the pane open after the program ends, so its last screen can
  # still be read, and records the exit code.
  {
    echo '#!/usr/bin/env bash'
    printf 'cd %q || exit 99\n' "$dir"
    printf 'export LANG=%q LC_ALL=%q TERM=%q\n' "${E2E_LANG:-C.UTF-8}" "${E2E_LANG:-C.UTF-8}" \
      "${E2E_TERM:-$(e2e_term)}"
    printf '%q ' "${program[@]}"
    echo
    printf 'echo $? > %q\n' "$E2E_TMP/exit_code.part"
    printf 'mv %q %q\n' "$E2E_TMP/exit_code.part" "$E2E_TMP/exit_code"
    echo 'exec sleep 86400'
  } >"$E2E_TMP/run.sh"
  chmod +x "$E2E_TMP/run.sh"
  # Status line off and no escape wait in tmux itself, set before the pane exists, so the
  # program sees 80 x 25 from its first moment.
  e2e_tmux start-server \; set-option -g status off \; set-option -g escape-time 0 \; \
    new-session -d -s "$E2E_SESSION" -x 80 -y 25 "$E2E_TMP/run.sh" ||
    e2e_fail "e2e_start: tmux did not start"
  E2E_STARTED=1
}

e2e_stop() {
  if [ "$E2E_STARTED" = 1 ]; then e2e_tmux kill-server >/dev/null 2>&1 || true; fi
  E2E_STARTED=0
}

e2e_keys() {
  local k
  for k in "$@"; do
    e2e_tmux send-keys -t "$E2E_SESSION" "$k" || e2e_fail "e2e_keys: tmux refused key $k"
    case "$k" in
      Escape | Esc | C-[) sleep "$E2E_ESCAPE_PAUSE" ;;
      *) sleep 0.02 ;;
    esac
  done
}

e2e_type() {
  e2e_tmux send-keys -t "$E2E_SESSION" -l -- "$1" || e2e_fail "e2e_type: tmux refused text"
  sleep 0.02
}

e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_SESSION"; }
e2e_screen_attrs() { e2e_tmux capture-pane -p -e -t "$E2E_SESSION"; }
e2e_row() { e2e_screen | sed -n "${1}p"; }

e2e_wait_for() {
  local text=$1 limit=${2:-10}
  local deadline=$((SECONDS + limit))
  while :; do
    if e2e_screen | grep -qF -- "$text"; then return 0; fi
    [ $SECONDS -ge $deadline ] && e2e_fail "'$text' did not appear within ${limit}s"
    sleep 0.05
  done
}

e2e_wait_gone() {
  local text=$1 limit=${2:-10}
  local deadline=$((SECONDS + limit))
  while :; do
    if ! e2e_screen | grep -qF -- "$text"; then return 0; fi
    [ $SECONDS -ge $deadline ] && e2e_fail "'$text' was still there after ${limit}s"
    sleep 0.05
  done
}

e2e_exit_code() {
  if [ -f "$E2E_TMP/exit_code" ]; then cat "$E2E_TMP/exit_code"; fi
}

e2e_wait_exit() {
  local limit=${1:-10}
  local deadline=$((SECONDS + limit))
  while [ ! -f "$E2E_TMP/exit_code" ]; do
    [ $SECONDS -ge $deadline ] && e2e_fail "the program did not end within ${limit}s"
    sleep 0.05
  done
  cat "$E2E_TMP/exit_code"
}

# The demo data set in a new directory: e2e_demo_data DIR [csv]. Skips the test when the data
# tool is not built, and with `csv` also when python3, which reads the dumps, is missing. The
# help file needs no copy: the program finds it beside itself. With E2E_ON_SERVER=1 the data
# set is kept in a fresh schema of the tests' PostgreSQL server (SUNDRY_TEST_PG), named by
# DIR's SUNDRY.INI, and DIR holds no data file.
e2e_demo_data() {
  [ -x "${HWDATA_BIN:-}" ] || e2e_skip "the data tool hwdata is not built"
  if [ "${2:-}" = csv ]; then
    command -v python3 >/dev/null 2>&1 || e2e_skip "python3 is needed to read the CSV dumps"
  fi
  mkdir -p "$1"
  if [ "${E2E_ON_SERVER:-0}" = 1 ]; then
    [ -n "${SUNDRY_TEST_PG:-}" ] || e2e_skip "no PostgreSQL server for the tests (SUNDRY_TEST_PG)"
    printf 'Database = %s\nSchema = e2e_%s_%s\n' "$SUNDRY_TEST_PG" "$$" "$RANDOM" >"$1/SUNDRY.INI"
  fi
  "$HWDATA_BIN" demo "$1" >/dev/null || e2e_fail "hwdata demo failed"
  if [ "${E2E_ON_SERVER:-0}" = 1 ] && compgen -G "$1/*.DAT" >/dev/null; then
    e2e_fail "the data set on the server left data files in $1"
  fi
  return 0
}

# A data file of DIR as CSV on standard output: e2e_dump DIR FILE.
e2e_dump() { (cd "$1" && "$HWDATA_BIN" dump "$2") || e2e_fail "hwdata dump $2 failed"; }

# One run from a project pick list of the menu: e2e_project_run DIR PROJECT TITLE LOCATOR KEY
# DOWN... starts the program in DIR, goes DOWN to the list's menu item and opens it, waits for
# TITLE, types PROJECT into the locator (whose label is LOCATOR), presses KEY, and checks that
# the list closes after its one run and that the program then leaves with exit code 0.
e2e_project_run() {
  local dir=$1 project=$2 title=$3 locator=$4 key=$5
  shift 5
  e2e_start "$dir"
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys "$@" Enter
  e2e_wait_for "PROJECTS ON FILE"
  e2e_wait_for "$title"
  e2e_type "$project"
  e2e_wait_for "$locator : $project"
  sleep 0.3
  e2e_keys "$key"
  # One run per visit: the list closes and the menu is back.
  e2e_wait_gone "PROJECTS ON FILE"
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys Escape
  local code
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"
}

# The project with the most entries in a dump of LOG.DAT: e2e_busiest_project CSV.
e2e_busiest_project() {
  python3 - "$1" <<'PY'
import collections, csv, sys
rows = csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8'))
print(collections.Counter(r['PROJECT'] for r in rows).most_common(1)[0][0])
PY
}

# How many temporary report files ($T + six digits + .TMP) DIR holds: e2e_temp_files DIR.
e2e_temp_files() { ls "$1" | grep -ciE '^\$T[0-9]{6}\.TMP$' || true; }

# From the main menu of a started program: the archive report to the screen, waiting until
# the viewer shows its first screen.
e2e_archive_report_to_screen() {
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys Down Down Enter
  e2e_wait_for "Hourwise Archives"
  e2e_keys Down Enter
  e2e_wait_for "Please choose a destination for the report"
  e2e_keys Down Enter
  e2e_wait_for "Press <Enter> to begin"
  e2e_keys Enter
  e2e_wait_for "PROJECT CLIENT     DATE HOURS JOB" 20
  e2e_wait_for "Rows"
}
