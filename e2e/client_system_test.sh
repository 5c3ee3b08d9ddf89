#!/usr/bin/env bash
# "Client System" and "Maintain Status File" in the real program on the demo data: add a
# client with a call-back date and notes, picking its status with F3 from the status table;
# find it at the top of the call list once the page is read again, and in CLIENTS.DAT with
# today's date as its last contact. Then add a status code through the status table.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv

notes="Call back about the server  quote; ask for Dana."

leave_program() {
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys Escape
  local code
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "the program ended with exit code $code"
  e2e_stop
}

# --- A new client from the call list ----------------------------------------------------
e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Home Down Down Down Enter
e2e_wait_for "CALL A CLIENT"
e2e_wait_for "ENTER = Edit Or Call"
e2e_keys IC
e2e_wait_for "CLIENT INFORMATION"
e2e_wait_for "Record will be Added"
e2e_type "E2ECLI"
e2e_keys Enter Enter
e2e_type "End To End Ltd"
# Name, tax number, attention, area code, phone, street: then the status.
e2e_keys Enter Enter Enter Enter Enter Enter
e2e_type "PR"
e2e_keys F3
# The status table opens at the first code at or after the typed "PR".
e2e_wait_for "INS=Add F10=Edit"
e2e_keys Enter
e2e_wait_gone "INS=Add F10=Edit"
e2e_wait_for "Status    :PROSPE"
# Status, second address line, last date, city: then the call-back date.
e2e_keys Enter Enter Enter Enter
e2e_type "01/02/70"
# Call-back date, state, ZIP, ZIP+4, rate: then the notes.
e2e_keys Enter Enter Enter Enter Enter
e2e_type "$notes"
e2e_keys Enter
e2e_wait_for "ENTER TO ACCEPT"
e2e_keys Enter
e2e_wait_gone "CLIENT INFORMATION"
e2e_wait_for "CALL A CLIENT"
# The page stays as it was after an add; read again, the new client is on top.
e2e_keys C-PageUp
e2e_wait_for "01/02/70 E2ECLI  End To End Ltd"
e2e_keys Escape
leave_program

e2e_dump "$data" CLIENTS.DAT >"$E2E_TMP/clients.csv"
python3 - "$E2E_TMP/clients.csv" "$notes" "$(date +%m/%d/%Y)" <<'PY' || e2e_fail "CLIENTS.DAT does not hold the new client as entered"
import csv, sys
rows = [r for r in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')) if r['CODE'] == 'E2ECLI']
assert len(rows) == 1, rows
r = rows[0]
want = {'NAME': 'End To End Ltd', 'STATUS': 'PROSPE', 'CALLBACK': '01/02/1970', 'MEMO': sys.argv[2],
        'LASTDTE': sys.argv[3]}
for k, v in want.items():
    assert r[k] == v, (k, r[k], v)
PY

# --- A new status code through "Maintain Status File" -----------------------------------
e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Home Down Down Down Down Down Down Enter
e2e_wait_for "INS=Add F10=Edit"
e2e_keys IC
e2e_wait_for "EDIT STATUS"
e2e_type "VIP"
e2e_keys Enter
e2e_wait_gone "EDIT STATUS"
e2e_wait_for "VIP"
e2e_keys Escape
leave_program

e2e_dump "$data" STATUS.DAT | tr -d '\r' | grep -qx '[0-9]*,VIP' || e2e_fail "STATUS.DAT has no VIP"
echo "PASS"
