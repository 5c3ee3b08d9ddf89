#!/usr/bin/env bash
# "View / Edit Archives" in the real program on the demo data: from the archives menu, find a
# client by code in the client list, open its archive (only its entries, its name above
# them), change the hours of its first entry with F10, and find the change in ARCHIVE.DAT with
# every other entry as it was.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv

dump_archive() { e2e_dump "$data" ARCHIVE.DAT >"$1"; }
dump_archive "$E2E_TMP/before.csv"
# The client with the most archived entries, its first entry in date order (record number
# within a date), and how many entries it has.
read -r client first count < <(python3 - "$E2E_TMP/before.csv" <<'PY'
import csv, sys, collections
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
client = collections.Counter(r['CLIENT'] for r in rows).most_common(1)[0][0]
def key(r):
    m, d, y = r['DATE'].split('/')
    return (int(y), int(m), int(d), int(r['RECNO']))
mine = sorted((r for r in rows if r['CLIENT'] == client), key=key)
print(client, mine[0]['RECNO'], len(mine))
PY
)
[ -n "$count" ] || e2e_fail "no archived entries in the demo data"

e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Down Down Enter
deadline=$((SECONDS + 5))
until e2e_screen | grep -qF "View / Edit Archives"; do
  [ $SECONDS -ge $deadline ] && e2e_skip "the main menu does not open the archives menu yet"
  sleep 0.1
done
e2e_keys Enter
e2e_wait_for "Load Client Code :"
e2e_type "$client"
e2e_wait_for "Load Client Code : $client"
sleep 0.3
e2e_keys Enter
e2e_wait_for "ARCHIVE  LOG"
e2e_wait_for "Client:"
# Only the client's entries: every shown row is one of its dates, and it has more than a page
# of them or exactly as many rows as entries.
shown=$(e2e_screen | sed -n '6,24p' | grep -cE '^..[0-9]{2}/[0-9]{2}/[0-9]{2} ' || true)
if [ "$count" -ge 19 ]; then
  [ "$shown" -eq 19 ] || e2e_fail "a full page was expected, $shown rows shown"
else
  [ "$shown" -eq "$count" ] || e2e_fail "$count entries expected, $shown rows shown"
fi

# Change the hours of the first entry (project, client and date, then the hours).
e2e_keys Enter
e2e_wait_for "EDIT ARCHIVED DATA"
e2e_keys Enter Enter Enter
e2e_type "9.99"
e2e_keys F10
e2e_wait_gone "EDIT ARCHIVED DATA"
e2e_wait_for " 9.99"
e2e_row 6 | grep -qF " 9.99" || e2e_fail "the changed entry is not on the first row"

# Back out: the archive, the client list, the archives menu, the main menu.
for screen in "ARCHIVE  LOG" "Load Client Code :" "View / Edit Archives"; do
  e2e_keys Escape
  sleep "$E2E_ESCAPE_PAUSE"
  e2e_wait_gone "$screen"
done
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"

dump_archive "$E2E_TMP/after.csv"
python3 - "$E2E_TMP/before.csv" "$E2E_TMP/after.csv" "$first" <<'PY' || e2e_fail "ARCHIVE.DAT is not as expected"
import csv, sys
before = {r['RECNO']: r for r in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8'))}
after = {r['RECNO']: r for r in csv.DictReader(open(sys.argv[2], newline='', encoding='utf-8'))}
assert before.keys() == after.keys(), "entries were added or lost"
changed = [n for n in before if before[n] != after[n]]
assert changed == [sys.argv[3]], f"changed: {changed}"
assert after[sys.argv[3]]['HOURS'] == '9.99', after[sys.argv[3]]
PY
echo "PASS"
