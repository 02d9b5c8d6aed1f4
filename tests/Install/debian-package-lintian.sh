#!/usr/bin/env bash
# Runs lintian with its default profile on the package: any error or warning fails, and the
# whole report is printed either way.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
deb=$(ls "$1"/velnor-screen_*.deb)
lintian --version
status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
echo "$report"
! grep -qE '^[EW]: ' <<<"$report" || fail "lintian reports errors or warnings on $(basename "$deb")"
[ "$status" -eq 0 ] || fail "lintian ended with status $status"
echo "lintian: no error or warning on $(basename "$deb")"
