#!/usr/bin/env bash
# The manual pages: mandoc's lint passes every page in man/ without a warning, and every
# option that a program's --help names is named in that program's page too.
#   man_pages_test.sh MAN_DIR PROGRAM...
# Exits 77 (skipped) when mandoc is not installed (scripts/install-deps installs it).
set -uo pipefail
man_dir=$1; shift
if ! command -v mandoc >/dev/null; then
  echo "mandoc is not installed: skipped" >&2
  exit 77
fi
status=0
shopt -s nullglob
pages=("$man_dir"/*.[1-9])
if [ ${#pages[@]} -eq 0 ]; then
  echo "no manual pages in $man_dir" >&2
  exit 1
fi
for page in "${pages[@]}"; do
  # -W warning prints warnings and worse only; style notes (a page not installed on this
  # machine, say) are not faults of the page.
  out=$(mandoc -T lint -W warning "$page" 2>&1)
  rc=$?
  if [ $rc -ne 0 ] || [ -n "$out" ]; then
    echo "$page: mandoc lint (exit $rc):" >&2
    echo "$out" >&2
    status=1
  fi
done
for program in "$@"; do
  name=$(basename "$program")
  page="$man_dir/$name.1"
  if [ ! -f "$page" ]; then
    echo "$name has no manual page ($page)" >&2
    status=1
    continue
  fi
  if ! help=$("$program" --help </dev/null); then
    echo "$name --help failed" >&2
    status=1
    continue
  fi
  # Long options as the usage writes them; in mdoc each is "Fl \-name".
  while read -r option; do
    [ -z "$option" ] && continue
    if ! grep -qE "Fl \\\\-${option#--}([^a-z-]|\$)" "$page"; then
      echo "$page: option $option of $name --help is not described" >&2
      status=1
    fi
  done < <(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
done
exit $status
