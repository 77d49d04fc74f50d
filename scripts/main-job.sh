#!/usr/bin/env bash
# The first command of the README: installs what is missing, builds, starts
# the reference server golmd on loopback with a demo user and the sample
# configuration, and runs the console program's main job against it: logon,
# send a sample file, verify what waits, list, receive the file that waits and
# check its digest. Every step prints its messages and its return code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/install-deps.sh
./scripts/build.sh release

build=$root/build/release
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The program keeps its work files beside the executable: run a copy in a
# scratch directory so the build tree stays clean.
mkdir "$work/client" "$work/server"
cp "$build/console/tervosk" "$build/console/MARLUNE.CFC" "$work/client/"
cp data/BALPATRI.TXT "$work/client/"
user=000010001.OPER1 password=SENHA12

"$build/server/golmd" user add "$user" "$password" --flags 6 --data "$work/server" >/dev/null
"$build/server/golmd" serve --port 0 --data "$work/server" --config data/MARLUNE.CFG \
  --key data/dev-server-key.pem >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^golmd listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "golmd did not start:"; cat "$work/server.err"; exit 1; }
echo "== golmd listening on 127.0.0.1:$port"
printf '[Main]\r\nServidor=127.0.0.1\r\nPorta=%s\r\n' "$port" >"$work/client/MARLUNE.INI"

cd "$work/client"
failed=0
step() {
  local expected=$1
  shift
  echo
  echo "== tervosk $*"
  set +e
  ./tervosk "$@"
  local code=$?
  set -e
  echo "== return code $code"
  if [ "$code" -ne "$expected" ]; then
    echo "== expected $expected"
    failed=1
  fi
}

step 0 L "-U$user" "-S$password"
step 0 O -H BALPATRI.TXT BALPATRI.SHA
step 0 E BALPATRI.TXT -D4016
echo "== protocol given by the server: $(cat AERVOSK.NUM)"
# The institution publishes the sample file back to the member institution.
published=$("$build/server/golmd" publish 000010001 BALPATRI.TXT --document 4016 --data "$work/server")
echo "== the server published BALPATRI.TXT back to the institution as protocol $published"
step 0 V -D4016
step 0 R -R1
mkdir recebidos
step 0 R "-N$published" recebidos
received=$(ls recebidos)
echo "== received: recebidos/$received"
step 0 O -C "recebidos/$received" BALPATRI.SHA
exit $failed
