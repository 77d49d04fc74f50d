#!/usr/bin/env bash
# The first command of the README: installs what is missing, builds, and runs
# the console program's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
bin=$PWD/build/release/console/tervosk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program keeps its work files beside the executable: run a copy in a
# scratch directory so the build tree stays clean.
cp "$bin" build/release/console/MARLUNE.CFC "$work/"
cp data/MARLUNE.CFG "$work/sample.txt"
cd "$work"
echo "== tervosk H"
./tervosk H
echo "== tervosk H E"
./tervosk H E
echo "== tervosk O -H sample.txt sample.sha (digest of a sample file), then O -C to check it"
./tervosk O -H sample.txt sample.sha
./tervosk O -C sample.txt sample.sha
echo "== tervosk Z sample.zip sample.txt, then the archive's list"
./tervosk Z sample.zip sample.txt
./tervosk Z sample.zip -R
