#!/usr/bin/env bash
# The Debian package as a user meets it: builds it (make deb), checks its name and file list,
# installs it with dpkg, runs `zorvani` from the PATH, finds the manual page with man and the
# plugin file where xboard looks, lets a real xboard (where xboard and Xvfb are installed) add
# the engine to its list and start it by name, then removes the package with dpkg -r.
# Needs root for dpkg; .ci/run calls it. Exit status 77 (skipped) when not root.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb_build=${DEB_BUILD:-build-deb}

fail() { echo "package round trip: FAIL: $*"; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  echo "package round trip: needs root for dpkg -i; skipped"
  exit 77
fi
if dpkg -s zorvani >/dev/null 2>&1; then
  fail "a zorvani package is installed already; remove it first (dpkg -r zorvani)"
fi

work=$(mktemp -d)
installed=0
cleanup() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ $installed -eq 1 ]; then dpkg -r zorvani >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

version=$(sed -n 's/^project(zorvani VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=$deb_build/zorvani_${version}_${arch}.deb
rm -f "$deb_build"/zorvani_*.deb
make deb DEB_BUILD="$deb_build" JOBS="${JOBS:-6}" >"$work/make-deb.log" 2>&1 ||
  { tail -30 "$work/make-deb.log"; fail "make deb failed"; }
[ -f "$deb" ] || fail "no $deb (found: $(ls "$deb_build"/*.deb 2>/dev/null))"

expected="./usr/games/zorvani
./usr/share/doc/zorvani/LICENSE
./usr/share/doc/zorvani/README.md
./usr/share/doc/zorvani/changelog.gz
./usr/share/doc/zorvani/copyright
./usr/share/games/plugins/logos/zorvani.png
./usr/share/games/plugins/xboard/zorvani.eng
./usr/share/man/man6/zorvani.6.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
[ "$files" = "$expected" ] || fail "package files differ:"$'\n'"$files"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libc6*) ;; *) fail "dependencies not computed (Depends: '$depends')" ;; esac
if command -v lintian >/dev/null; then
  lint=$(lintian --fail-on error,warning "$deb" 2>&1) || { echo "$lint"; fail "lintian found faults"; }
fi

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
installed=1

# Debian puts the games folders on the PATH of users, not of root.
export PATH="$PATH:/usr/local/games:/usr/games"
[ "$(command -v zorvani)" = /usr/games/zorvani ] ||
  fail "zorvani on the PATH is '$(command -v zorvani)', not /usr/games/zorvani"
banner=$(cd "$work" && echo quit | zorvani) || fail "zorvani exited with status $?"
grep -q '^Zorvani chess engine v' <<<"$banner" || fail "no banner from zorvani: $banner"
[ "$(man -w zorvani)" = /usr/share/man/man6/zorvani.6.gz ] ||
  fail "man -w zorvani gives '$(man -w zorvani 2>&1)'"
MANWIDTH=80 man zorvani 2>/dev/null | grep -q 'chess engine' || fail "man zorvani shows no page"
[ -f /usr/share/games/plugins/xboard/zorvani.eng ] || fail "no plugin file for xboard"

# xboard, started with a fresh settings file, scans the plugin folder at start-up and saves the
# engines it found on exit; -fcp zorvani makes it start the engine by name from the PATH.
if [ -x /usr/games/xboard ] && command -v Xvfb >/dev/null; then
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  mkdir "$work/home" "$work/engine"
  listed=0
  for wait in 3 6 12; do
    rm -f "$work/home/xboardrc" "$work/xboard.debug"
    HOME=$work/home DISPLAY=:$(cat "$work/display") /usr/games/xboard \
      -settingsFile "$work/home/xboardrc" -saveSettingsFile "$work/home/xboardrc" \
      -saveSettingsOnExit true -fcp zorvani -fd "$work/engine" \
      -debug -nameOfDebugFile "$work/xboard.debug" >"$work/xboard.log" 2>&1 &
    xboard_pid=$!
    sleep "$wait"
    kill -TERM "$xboard_pid" 2>/dev/null || true
    wait "$xboard_pid" 2>/dev/null || true
    if grep -qx 'zorvani' "$work/home/xboardrc" 2>/dev/null &&
       grep -q 'feature myname="Zorvani' "$work/xboard.debug" 2>/dev/null; then
      listed=1
      break
    fi
  done
  if [ $listed -ne 1 ]; then
    grep -n -A12 firstChessProgramNames "$work/home/xboardrc" 2>/dev/null || true
    fail "xboard did not list zorvani among its installed engines, or did not start it"
  fi
  echo "package round trip: xboard lists zorvani and starts it from the PATH"
else
  echo "package round trip: no xboard or Xvfb, xboard's engine list not checked"
fi

dpkg -r zorvani >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
installed=0
[ ! -e /usr/games/zorvani ] || fail "/usr/games/zorvani is still there after dpkg -r"
[ ! -e /usr/share/games/plugins/xboard/zorvani.eng ] || fail "the plugin file outlived dpkg -r"
echo "package round trip: $deb installed, checked and removed"
