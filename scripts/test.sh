#!/usr/bin/env bash
# The second command of the README: installs what is missing, builds, and runs
# every test, in the release build and then in the sanitizer build, and then
# runs each fuzz target for a short time (the fuzz build, label "fuzz").
# Give preset names (release, sanitize, fuzz) to run those builds only.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if (($#)); then presets=("$@"); else presets=(release sanitize fuzz); fi
for preset in "${presets[@]}"; do
  echo "== $preset build"
  ./scripts/build.sh "$preset"
  echo "== $preset tests"
  if [ "$preset" = fuzz ]; then
    ctest --preset "$preset"
    continue
  fi
  ctest --preset "$preset" -LE '^(faults|load)$'
  # The fault matrix and the load test print their tables: shown whole.
  ctest --preset "$preset" -L '^(faults|load)$' --verbose
done
