#!/usr/bin/env bash
# "Print Archives" in the real program on the demo data, once to ARCH.TXT and once to
# arch.pdf: the PDF holds every detail line of the text report in order, has as many pages as
# the text has form feeds, and shows none of the printer codes. Skipped without pdftotext.
set -euo pipefail
. "$E2E_LIB"
command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null || { echo "pdftotext is not installed: skipped" >&2; exit 77; }

data="$E2E_TMP/data"
e2e_demo_data "$data" csv
rm -f "$data/PRINTER.DAT"
printf 'BOLD1,BOLD2,COMP1,COMP2,RESET1,RESET2,VIEWER,SINGLEMULTI\nB1,B2,C1,C2,R1,,,S\n' >"$E2E_TMP/printer.csv"
(cd "$data" && "$HWDATA_BIN" load PRINTER.DAT "$E2E_TMP/printer.csv") >/dev/null || e2e_fail "hwdata load failed"

e2e_start "$data"
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys Down Down Enter
e2e_wait_for "Hourwise Archives"
e2e_keys Down  # to Print Archives, where the menu stays after each run
for name in ARCH.TXT arch.pdf; do
  e2e_keys Enter
  e2e_wait_for "Please choose a destination for the report"
  e2e_keys Down Down Enter
  e2e_type "$name"
  e2e_keys Enter
  e2e_wait_for "Press <Enter> to begin"
  e2e_keys Enter
  e2e_wait_gone "Please choose a destination" 30
  e2e_wait_for "Hourwise Archives"
  # The menu shows all the while the report runs: the file tells when it is done (a PDF is
  # whole once its trailer is written; a slow build may still be drawing it).
  for _ in $(seq 300); do
    case "$name" in
      *.pdf) tail -c 8 "$data/$name" 2>/dev/null | grep -q '%%EOF' && break ;;
      *) [ -f "$data/$name" ] && break ;;
    esac
    sleep 0.1
  done
  [ -f "$data/$name" ] || e2e_fail "$name was not written"
done
head -c 5 "$data/arch.pdf" | grep -q '^%PDF-' || e2e_fail "arch.pdf is not a PDF"
pdftotext -layout -enc UTF-8 "$data/arch.pdf" "$E2E_TMP/arch.pdf.txt" || e2e_fail "pdftotext failed"
pages=$(pdfinfo "$data/arch.pdf" | sed -n 's/^Pages: *//p')

python3 - "$data/ARCH.TXT" "$E2E_TMP/arch.pdf.txt" "$pages" <<'PY' || e2e_fail "the PDF differs from the report"
import re, sys
squeeze = lambda s: re.sub(' +', ' ', s).strip()
text = open(sys.argv[1], 'rb').read().decode('cp437')
details = [squeeze(l) for l in text.replace('\f', '').split('\r\n')
           if re.match(r'^\S+\s+\S+ \d\d/\d\d/\d\d ', l)]
got = [squeeze(l) for l in open(sys.argv[2], encoding='utf-8').read().replace('\f', '\n').split('\n')]
at = 0
for line in got:
    if at < len(details) and line == details[at]:
        at += 1
if not details or at != len(details):
    print(f'{at} of {len(details)} detail lines found in order; next: {details[at] if at < len(details) else ""!r}', file=sys.stderr)
    sys.exit(1)
if int(sys.argv[3]) != text.count('\f'):
    print(f'{sys.argv[3]} pages, the report has {text.count(chr(12))}', file=sys.stderr)
    sys.exit(1)
if any(l.startswith('C1') or l.endswith(' R1') for l in got):
    print('a printer code was printed', file=sys.stderr)
    sys.exit(1)
PY
[ "$(e2e_temp_files "$data")" = 0 ] || e2e_fail "a temporary file was left behind"
echo "ok"
