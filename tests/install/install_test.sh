#!/usr/bin/env bash
# The installed programs, from the build tree as it is.
#   install_test.sh tree BUILD_DIR SOURCE_DIR VERSION
#     cmake --install into a scratch prefix; checks the layout and runs the programs there.
#   install_test.sh package BUILD_DIR SOURCE_DIR VERSION
#     cpack -G DEB into a scratch directory, checks the package's fields, extracts it with
#     dpkg -x into a scratch root and checks and runs what it holds (the manual pages and
#     the changelog compressed), holding it to lintian where lintian is installed. Exits 77
#     (skipped) when cpack or the dpkg tools are not installed.
set -euo pipefail
mode=$1 build=$2 source=$3 version=$4
cmake_bin=${CMAKE_COMMAND:-cmake}
cpack_bin=${CPACK_COMMAND:-cpack}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package names of a relation field ("libc6 (>= 2.34), libtinfo6"), one a line.
names_of() {
  tr ',|' '\n\n' <<<"$1" | sed 's/^ *//; s/[ (].*//' | grep -v '^$'
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sundry-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The layout under PREFIX that the programs rely on: SUNDRY finds its help in
# ../share/sundry from its own directory. The manual pages are plain (MAN = plain) or
# compressed as Debian keeps them (MAN = gzip).
check_tree() {
  local prefix=$1 man=$2
  local f
  for f in bin/SUNDRY bin/hwdata; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program under $prefix"
  done
  [ -f "$prefix/bin/../share/sundry/LOG.HLP" ] || fail "LOG.HLP is not in share/sundry beside bin"
  cmp -s "$prefix/share/sundry/LOG.HLP" "$source/help/LOG.HLP" || fail "the installed LOG.HLP differs from help/LOG.HLP"
  for f in SUNDRY.1 hwdata.1; do
    if [ "$man" = gzip ]; then
      [ -f "$prefix/share/man/man1/$f.gz" ] || fail "share/man/man1/$f.gz is not installed"
      gzip -dc "$prefix/share/man/man1/$f.gz" | cmp -s - "$source/man/$f" ||
        fail "the installed $f.gz is not man/$f compressed"
    else
      [ -f "$prefix/share/man/man1/$f" ] || fail "share/man/man1/$f is not installed"
      cmp -s "$prefix/share/man/man1/$f" "$source/man/$f" || fail "the installed $f differs from man/$f"
    fi
  done

  # The package's papers where Debian keeps them; the changelog's first entry is this version's.
  local doc="$prefix/share/doc/sundry" changelog
  [ -f "$doc/copyright" ] || fail "share/doc/sundry/copyright is not installed"
  cmp -s "$doc/copyright" "$source/packaging/copyright" || fail "the installed copyright differs from packaging/copyright"
  if [ "$man" = gzip ]; then
    [ -f "$doc/changelog.gz" ] || fail "share/doc/sundry/changelog.gz is not installed"
    [ ! -e "$doc/changelog" ] || fail "share/doc/sundry/changelog is installed beside changelog.gz"
    changelog=$(gzip -dc "$doc/changelog.gz") || fail "share/doc/sundry/changelog.gz is not gzip"
  else
    [ -f "$doc/changelog" ] || fail "share/doc/sundry/changelog is not installed"
    changelog=$(cat "$doc/changelog")
  fi
  [ "$changelog" = "$(cat "$source/packaging/changelog")" ] || fail "the installed changelog is not packaging/changelog"
  [ "$(head -n 1 <<<"$changelog")" = "sundry ($version) unstable; urgency=medium" ] ||
    fail "the changelog's first entry is not for version $version: $(head -n 1 <<<"$changelog")"

  # Run in an empty directory without a terminal: neither answer may touch it.
  local work="$scratch/work"
  mkdir -p "$work"
  local out
  out=$(cd "$work" && "$prefix/bin/SUNDRY" --version </dev/null) || fail "SUNDRY --version failed"
  [ "$out" = "SUNDRY $version" ] || fail "SUNDRY --version says '$out', not 'SUNDRY $version'"
  out=$(cd "$work" && "$prefix/bin/hwdata" --version </dev/null) || fail "hwdata --version failed"
  [ "$out" = "hwdata $version" ] || fail "hwdata --version says '$out', not 'hwdata $version'"
  out=$(cd "$work" && "$prefix/bin/hwdata" --help </dev/null) || fail "hwdata --help failed"
  grep -q '^Usage:' <<<"$out" || fail "hwdata --help shows no usage: $out"
  [ -z "$(ls -A "$work")" ] || fail "the programs left files in their directory: $(ls -A "$work")"
}

case $mode in
  tree)
    "$cmake_bin" --install "$build" --prefix "$scratch/prefix" >/dev/null || fail "cmake --install failed"
    check_tree "$scratch/prefix" plain
    ;;
  package)
    for tool in "$cpack_bin" dpkg dpkg-deb dpkg-shlibdeps; do
      if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: skipped" >&2
        exit 77
      fi
    done
    "$cpack_bin" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
      { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
    shopt -s nullglob
    debs=("$scratch"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages, not one"
    deb=${debs[0]}

    [ "$(dpkg-deb -f "$deb" Package)" = sundry ] || fail "the package is not named sundry"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
    [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libncursesw6 libsqlite3-0 libsodium23 libcairo2 libfontconfig1 fonts-dejavu-core libc6 libstdc++6; do
      names_of "$depends" | grep -qxF "$lib" || fail "Depends lacks $lib: $depends"
    done
    recommends=$(dpkg-deb -f "$deb" Recommends)
    names_of "$recommends" | grep -qxF cups-client || fail "Recommends lacks cups-client: $recommends"

    if command -v lintian >/dev/null; then
      lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
        { cat "$scratch/lintian.log" >&2; fail "lintian finds fault with the package"; }
    fi

    dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
    check_tree "$scratch/root/usr" gzip
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "ok: $mode"
