#!/bin/sh
# LibreOffice for the tests' checks: soffice with the given arguments, run in
# a user profile of a pool that the checks of one test run share. A fresh
# profile costs about twice what the conversion does; two LibreOffice
# processes must never share one profile at a time, so each run takes the
# first profile no other run holds (an exclusive lock for as long as it runs)
# and makes a new one when every profile is taken.
# The pool is STROVIX_SOFFICE_POOL (scripts/test puts it in its build folder),
# else a folder of the user's own under the temporary folder.
# With STROVIX_SOFFICE_RECALC=1 the profiles are others of the pool, whose
# LibreOffice calculates every formula of an XLSX or ODF file it loads
# instead of taking the values the file holds (its default).
# Usage: soffice_pooled.sh SOFFICE_ARGUMENTS...   (no -env:UserInstallation)
set -eu
pool=${STROVIX_SOFFICE_POOL:-${TMPDIR:-/tmp}/strovix-soffice-$(id -u)}
mkdir -p -m 700 "$pool"
[ -O "$pool" ] || { echo "soffice_pooled.sh: $pool belongs to another user" >&2; exit 1; }
kind=
[ "${STROVIX_SOFFICE_RECALC:-0}" = 1 ] && kind=recalc-
slot=0
while :; do
  exec 9>>"$pool/$kind$slot.lock"
  flock -n 9 && break
  exec 9>&-
  slot=$((slot + 1))
done
profile=$pool/$kind$slot
if [ -n "$kind" ] && [ ! -e "$profile/user/registrymodifications.xcu" ]; then
  # A new profile starts from these settings.
  mkdir -p "$profile/user"
  cat >"$profile/user/registrymodifications.xcu" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
EOF
fi
exec soffice "-env:UserInstallation=file://$profile" "$@"
