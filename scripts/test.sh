#!/usr/bin/env bash
# The second command of the README: installs what is missing, builds, and runs
# every test, in the release build and then in the sanitizer build.
# Give a preset name (release or sanitize) to run one build only.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if (($#)); then presets=("$@"); else presets=(release sanitize); fi
for preset in "${presets[@]}"; do
  echo "== $preset build"
  ./scripts/build.sh "$preset"
  echo "== $preset tests"
  ctest --preset "$preset"
done
