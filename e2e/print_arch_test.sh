#!/usr/bin/env bash
# "Archive Utility" > "Print Archives" in the real program on the demo data: the report goes
# to a disk file, whose first page is held against the layout built here from a dump of the
# archive; no temporary file is left behind; Esc goes back through both menus.
set -euo pipefail
. "$E2E_LIB"

data="$E2E_TMP/data"
e2e_demo_data "$data" csv
# Printer codes that read plainly in the comparison.
rm -f "$data/PRINTER.DAT"
printf 'BOLD1,BOLD2,COMP1,COMP2,RESET1,RESET2,VIEWER,SINGLEMULTI\nB1,B2,C1,C2,R1,,,S\n' >"$E2E_TMP/printer.csv"
(cd "$data" && "$HWDATA_BIN" load PRINTER.DAT "$E2E_TMP/printer.csv") >/dev/null || e2e_fail "hwdata load failed"
e2e_dump "$data" ARCHIVE.DAT >"$E2E_TMP/archive.csv"

e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Down Down Enter
e2e_wait_for "Hourwise Archives"
e2e_keys Down Enter
e2e_wait_for "Please choose a destination for the report"
e2e_keys Down Down Enter
e2e_type "ARCH.TXT"
e2e_keys Enter
e2e_wait_for "Press <Enter> to begin"
e2e_keys Enter
# The run is over when the destination window has gone and the archives menu waits again.
e2e_wait_gone "Please choose a destination" 20
e2e_wait_for "Hourwise Archives"
[ -f "$data/ARCH.TXT" ] || e2e_fail "the report file was not written"

python3 - "$E2E_TMP/archive.csv" "$data/ARCH.TXT" <<'PY' || e2e_fail "the first page differs from the layout"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
def key(r):
    m, d, y = r['DATE'].split('/')
    return (r['CLIENT'].upper(), int(y), int(m), int(d), r['PROJECT'].upper(), int(r['RECNO']))
rows.sort(key=key)
heading = 'PROJECT CLIENT     DATE HOURS JOB' + ' ' * 48 + 'STATUS   RATE   TOTAL'
def detail(r):
    m, d, y = r['DATE'].split('/')
    return (r['PROJECT'].ljust(6) + '  ' + r['CLIENT'].ljust(6) + ' ' + f'{m}/{d}/{y[2:]}' + ' ' +
            ('%.2f' % float(r['HOURS'])).rjust(5) + ' ' + r['JOB'][:50].ljust(50) + ' ' +
            r['STATUS'].ljust(1) + ' ' * 6 + ('$%.2f' % float(r['RATE'])).rjust(8) + ' ' +
            ('$%.2f' % float(r['TOTAL'])).rjust(8))
page = 'C1\r\n' + heading + '\r\n\r\n'
for r in rows[:58]:
    page += detail(r) + '\r\n'
page += '\r\n' + ' ' * 47 + 'PAGE   1  R1\r\n\f'
got = open(sys.argv[2], 'rb').read().decode('cp437')
first = got[:got.index('\f') + 1]
if first != page:
    for i, (a, b) in enumerate(zip(first.split('\r\n'), page.split('\r\n'))):
        if a != b:
            print(f'line {i + 1}:\n got  {a!r}\n want {b!r}', file=sys.stderr)
            break
    sys.exit(1)
pages = got.count('\f')
want_pages = (len(rows) + 57) // 58
if pages != want_pages:
    print(f'{pages} pages, expected {want_pages}', file=sys.stderr)
    sys.exit(1)
PY
ls "$data" | grep -qiE '^\$T[0-9]{6}\.TMP$' && e2e_fail "a temporary file was left behind"

e2e_keys Escape
e2e_wait_gone "Hourwise Archives"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Escape
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code, expected 0"
echo "ok"
