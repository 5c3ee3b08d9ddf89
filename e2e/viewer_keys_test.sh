#!/usr/bin/env bash
# The report viewer's own keys in the real program, on the archive report of the demo data
# printed to the screen: one line and one screen up and down, to either end, sideways (Right,
# Left, End, Home), the key list on F1, a search that finds, one repeated, one that finds
# nothing (its text taken with Tab) and leaves the view where it was, and leaving with
# Ctrl-Esc (F2) and with Esc, each time with no temporary file left behind.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv
e2e_dump "$data" ARCHIVE.DAT >"$E2E_TMP/archive.csv"
# The client that comes first in the report: on many lines of the first pages.
first_client=$(python3 - "$E2E_TMP/archive.csv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
print(min(r['CLIENT'].upper() for r in rows))
PY
)
[ -n "$first_client" ] || e2e_fail "the demo archive is empty"

# "Rows" and "Columns" of the bottom line: "top bottom" and "left right".
rows_field() { e2e_row 25 | sed -nE 's/^ *Rows +([0-9]+)-([0-9]+) .*/\1 \2/p'; }
columns_field() { e2e_row 25 | sed -nE 's/.*Columns +([0-9]+)-([0-9]+) .*/\1 \2/p'; }
wait_rows() { e2e_wait_for "Rows $1 " "${2:-10}"; }
wait_columns() { e2e_wait_for "Columns $1 " "${2:-10}"; }
message() { e2e_row 1 | sed -E 's/^ //; s/ +$//'; }
# What of screen row `row` (seen from column 1) shows from column `left` on: its columns
# `left` to 80, without trailing blanks; and the same width of a row seen from `left`.
from_column() { printf '%s' "$1" | cut -c"$2"-80 | sed -E 's/ +$//'; }
shown_part() { printf '%s' "$1" | cut -c1-$((81 - $2)) | sed -E 's/ +$//'; }

open_viewer() {
  e2e_wait_for "Hourwise Archives"
  e2e_keys Home Down Enter
  e2e_wait_for "Please choose a destination for the report"
  e2e_keys Home Down Enter
  e2e_wait_for "Press <Enter> to begin"
  e2e_keys Enter
  e2e_wait_for "-Move  Esc-Exit  F1-Help" 20
  wait_rows 1-23
}

e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Down Down Enter
open_viewer
[ "$(columns_field)" = "1 80" ] || e2e_fail "the first screen is not columns 1-80: $(e2e_row 25)"
[ "$(e2e_temp_files "$data")" -ge 1 ] || e2e_fail "no temporary file while the report is shown"
row2=$(e2e_row 2)
row3=$(e2e_row 3)

# One line down and up; up at the top says so.
e2e_keys Down
wait_rows 2-24
[ "$(e2e_row 2)" = "$row3" ] || e2e_fail "Down did not move the text up one row"
e2e_keys Up
wait_rows 1-23
[ "$(e2e_row 2)" = "$row2" ] || e2e_fail "Up did not bring the first line back"
e2e_keys Up
e2e_wait_for "*** Start of Report ***"

# Sideways: Right shows columns 11-90, Left goes back, End shows the end of the longest line
# on the screen, Home returns to column 1.
e2e_keys Right
wait_columns 11-90
[ "$(message)" = "" ] || e2e_fail "the message did not last only one key: $(message)"
[ "$(shown_part "$(e2e_row 3)" 11)" = "$(from_column "$row3" 11)" ] || e2e_fail "Right did not show the lines from column 11"
e2e_keys Left
wait_columns 1-80
[ "$(e2e_row 3)" = "$row3" ] || e2e_fail "Left did not go back to column 1"
e2e_keys End
e2e_wait_gone "Columns 1-80 "
read -r left right <<<"$(columns_field)"
[ $((left % 10)) -eq 1 ] || e2e_fail "End gave a left column off the steps of 10: $left"
# The longest line's end, seen from the new left column: in the last ten columns but one.
widest=$(e2e_screen | sed -n '2,24p' | sed -E 's/ +$//' | awk '{ if (length($0) > w) w = length($0) } END { print w }')
widest=$((widest + left - 1))
[ "$widest" -lt "$right" ] && [ "$widest" -ge $((right - 10)) ] ||
  e2e_fail "End does not show the end of the longest line ($widest characters): columns $left-$right"
[ "$(shown_part "$(e2e_row 3)" "$left")" = "$(from_column "$row3" "$left")" ] || e2e_fail "End did not show the lines from column $left"
e2e_keys Home
wait_columns 1-80
[ "$(e2e_row 3)" = "$row3" ] || e2e_fail "Home did not return to column 1"

# A screen at a time, and either end.
e2e_keys NPage
wait_rows 24-46
e2e_keys C-NPage
e2e_wait_for "*** End of Report ***" 20
read -r top bottom <<<"$(rows_field)"
[ $((bottom - top)) -eq 22 ] || e2e_fail "the last page is not a full screen: $(e2e_row 25)"
last_row=$(e2e_row 24)
e2e_keys Down
e2e_wait_for "*** End of Report ***"
[ "$(rows_field)" = "$top $bottom" ] || e2e_fail "Down at the end moved the view: $(e2e_row 25)"
e2e_keys PPage
wait_rows "$((top - 23))-$((bottom - 23))"
[ "$(message)" = "" ] || e2e_fail "PgUp from the end showed a message: $(message)"
e2e_keys C-PPage
e2e_wait_for "*** Start of Report ***"
wait_rows 1-23
[ "$(e2e_row 2)" = "$row2" ] || e2e_fail "Ctrl-PgUp did not show the first line"
e2e_keys C-NPage
e2e_wait_for "*** End of Report ***"
[ "$(e2e_row 24)" = "$last_row" ] || e2e_fail "the last page is not the same the second time"
e2e_keys C-PPage
wait_rows 1-23

# The key list, closed by any key, which does nothing else.
e2e_keys F1
e2e_wait_for "Next occurance (Search again)"
e2e_wait_for " Help "
e2e_keys Down
e2e_wait_gone "Next occurance"
wait_rows 1-23

# Search: found from the line after the top, again with Ctrl-N, and a text that is nowhere.
e2e_keys C-s
e2e_wait_for "Search for:"
e2e_type "$(printf '%s' "$first_client" | tr 'A-Z' 'a-z')"
e2e_keys Enter
e2e_wait_for "*** Found ***"
read -r found _ <<<"$(rows_field)"
[ "$found" -gt 1 ] || e2e_fail "the search found the top line itself"
e2e_row 2 | grep -qF "$first_client" || e2e_fail "the found line is not on top: $(e2e_row 2)"
e2e_keys C-n
e2e_wait_gone "Rows $found-"
e2e_wait_for "*** Found ***"
read -r again _ <<<"$(rows_field)"
[ "$again" -gt "$found" ] || e2e_fail "Ctrl-N did not go on to a later line: $again after $found"
e2e_row 2 | grep -qF "$first_client" || e2e_fail "the line found again is not on top: $(e2e_row 2)"
before=$(e2e_screen | sed -n '2,25p')
e2e_keys C-s
e2e_wait_for "Search for:"
e2e_type "no such text here"
# Tab takes the text as Enter does, though the menus leave Tab alerted.
e2e_keys Tab
e2e_wait_for "*** Not Found ***"
[ "$(e2e_screen | sed -n '2,25p')" = "$before" ] || e2e_fail "a search that found nothing moved the view"

# Ctrl-Esc (F2 everywhere) leaves, and so does Esc; no temporary file stays behind.
e2e_keys F2
e2e_wait_for "Hourwise Archives"
[ "$(e2e_temp_files "$data")" -eq 0 ] || e2e_fail "a temporary file was left behind: $(ls "$data")"
open_viewer
e2e_keys Escape
e2e_wait_for "Hourwise Archives"
[ "$(e2e_temp_files "$data")" -eq 0 ] || e2e_fail "a temporary file was left behind: $(ls "$data")"

e2e_keys Escape
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code, expected 0"
echo "ok"
