#!/usr/bin/env bash
# The first command of the README: installs what is missing, builds, and runs
# the console program's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
bin=build/release/console/tervosk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program keeps its work files beside the executable: run a copy in a
# scratch directory so the build tree stays clean.
cp "$bin" "$work/"
echo "== tervosk H E"
"$work/tervosk" H E
