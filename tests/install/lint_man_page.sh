#!/usr/bin/env bash
# Lints a manual page with every formatter there is: groff (warnings all on), mandoc's linter and
# man-db's own rendering. Any message fails, since groff reports its warnings with status 0.
# With neither groff nor mandoc the check is skipped (status 77), except under CI=true, where
# .ci/run has installed them and a skip would hide a missing package.
set -u
page=$1
status=0
ran=0

check() {  # name, command...: fails on a non-zero status or on any message
  local name=$1; shift
  local messages
  messages=$("$@" 2>&1 >/dev/null)
  local rc=$?
  ran=$((ran + 1))
  if [ $rc -ne 0 ] || [ -n "$messages" ]; then
    echo "$name: status $rc"
    printf '%s\n' "$messages"
    status=1
  else
    echo "$name: clean"
  fi
}

command -v groff >/dev/null && check "groff -t -ww -z -man" groff -t -ww -z -man "$page"
# mandoc's lint output goes to standard output.
command -v mandoc >/dev/null && check "mandoc -T lint" sh -c 'mandoc -T lint -W style "$1" 1>&2' _ "$page"
command -v man >/dev/null && command -v groff >/dev/null &&
  check "man --warnings -l" env MANWIDTH=80 man --warnings -E UTF-8 -l "$page"

if [ $ran -eq 0 ]; then
  echo "neither groff nor mandoc (Debian packages groff-base, mandoc): lint skipped"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
exit $status
