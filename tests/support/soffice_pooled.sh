#!/bin/sh
# LibreOffice for the tests' checks: soffice with the given arguments, run in
# a user profile of a pool that the checks of one test run share. A fresh
# profile costs about twice what the conversion does; two LibreOffice
# processes must never share one profile at a time, so each run takes the
# first profile no other run holds (an exclusive lock for as long as it runs)
# and makes a new one when every profile is taken.
# The pool is STROVIX_SOFFICE_POOL (scripts/test puts it in its build folder),
# else a folder of the user's own under the temporary folder.
# Usage: soffice_pooled.sh SOFFICE_ARGUMENTS...   (no -env:UserInstallation)
set -eu
pool=${STROVIX_SOFFICE_POOL:-${TMPDIR:-/tmp}/strovix-soffice-$(id -u)}
mkdir -p -m 700 "$pool"
[ -O "$pool" ] || { echo "soffice_pooled.sh: $pool belongs to another user" >&2; exit 1; }
slot=0
while :; do
  exec 9>>"$pool/$slot.lock"
  flock -n 9 && break
  exec 9>&-
  slot=$((slot + 1))
done
exec soffice "-env:UserInstallation=file://$pool/$slot" "$@"
