#!/usr/bin/env bash
# cpack -G DEB builds the tarvik package with the client, its manual page and
# completions, depending on git and the shared libraries it links, and a separate
# tarvik-devservice package with the stand-in service.
#   deb_test.sh BUILD-DIR
set -euo pipefail
build=$1

for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || { echo "$tool not installed; skipped"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/log" 2>&1 ||
  fail "cpack failed: $(cat "$tmp/log")"
shopt -s nullglob
debs=("$tmp"/tarvik_0.3.1_*.deb "$tmp"/tarvik-devservice_0.3.1_*.deb)
((${#debs[@]} == 2)) || fail "want two packages, got: $(ls "$tmp")"
client=${debs[0]} service=${debs[1]}

field() { dpkg-deb -f "$1" "$2"; }
[[ $(field "$client" Package) == tarvik ]] || fail "package name $(field "$client" Package)"
[[ $(field "$client" Version) == 0.3.1 ]] || fail "version $(field "$client" Version)"
[[ -n $(field "$client" Maintainer) && -n $(field "$client" Section) ]] ||
  fail "maintainer or section missing"
[[ -z $(field "$client" Homepage) ]] || fail "unexpected homepage"
# The package names alone, one a line, without versions.
dependencies() { field "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'; }
# The Debian package that holds a shared library, looked up under the names a
# merged /usr gives it.
owner() {
  local real
  real=$(realpath "$1")
  { dpkg -S "$1" "$real" "${real#/usr}" 2>/dev/null || true; } | sed -n '1s/:.*//p'
}
# Depends names git and the package of every shared library the binary links.
check_depends() {
  local deb=$1 binary=$2 names root needed library package
  names=$(dependencies "$deb")
  grep -qx git <<<"$names" || fail "$deb: Depends lacks git: $(field "$deb" Depends)"
  root=$(mktemp -d -p "$tmp")
  dpkg-deb -x "$deb" "$root"
  # The libraries the binary names itself, as the loader resolves them.
  for needed in $(readelf -d "$root$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    library=$(ldd "$root$binary" | awk -v name="$needed" '$1 == name { print $3 }')
    [[ -n $library ]] || fail "$needed of $binary is not found"
    package=$(owner "$library")
    [[ -z $package ]] && continue # not installed by dpkg
    grep -Fqx -- "$package" <<<"$names" ||
      fail "$deb: Depends lacks $package for $library: $(field "$deb" Depends)"
  done
}
check_depends "$client" /usr/bin/tarvik
check_depends "$service" /usr/bin/tarvik-devservice

listing=$(dpkg-deb -c "$client" | awk '{print $6}')
for file in ./usr/bin/tarvik ./usr/share/man/man1/tarvik.1 \
  ./usr/share/bash-completion/completions/tarvik ./usr/share/fish/vendor_completions.d/tarvik.fish; do
  grep -qx -- "$file" <<<"$listing" || fail "$file not in the package"
done
grep -q '/_tarvik$' <<<"$listing" || fail "_tarvik not in the package"
! grep -q devservice <<<"$listing" || fail "the client package holds the stand-in service"

listing=$(dpkg-deb -c "$service" | awk '{print $6}')
for file in ./usr/bin/tarvik-devservice ./usr/share/tarvik/missions/m001/mission.json; do
  grep -qx -- "$file" <<<"$listing" || fail "$file not in the service package"
done
echo "ok"
