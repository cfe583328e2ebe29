# Sourced by the fuzz runners: exits 77 (skipped) when clang++ is missing, or 1
# where STROVIX_REQUIRE_SERVICES=1 asks for every check. $1 names the fuzzer.
if ! command -v clang++ >/dev/null 2>&1; then
  if [ "${STROVIX_REQUIRE_SERVICES:-}" = 1 ]; then
    echo "FAILED: clang++ is not installed, so the $1 fuzzer was not run (scripts/setup installs it)"
    exit 1
  fi
  echo "SKIPPED: clang++ is not installed, so the $1 fuzzer was not run"
  exit 77
fi
