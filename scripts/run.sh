#!/usr/bin/env bash
# The run command: installs what is missing, builds the release configuration
# and starts the server headless on its embedded store, in the data folder
# run-home/ beside the build (KDX_HOME): links to the built programs, a copy of
# the language files, and whatever the server makes on its first start
# (Data/ with the certificate and the databases, ServerLog/).
# Ctrl-C (SIGINT) or SIGTERM ends it in order.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kdx-ccache}
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_TESTS=OFF -DKDX_TEST_SWITCHES=OFF \
  -DKDX_TEST_VERBS=OFF >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/bin/KDXServer ]; then
  echo "run: built everything into build/bin, but the server program KDXServer is missing." >&2
  exit 1
fi
# The shipped client keeps the test hook but no verb: without
# KDX_TEST_VERBS it has no verb table, which every registered verb needs.
# The table's own section stays in a stripped program; a client this cannot
# look into stops the run as surely as one with the table.
if [ -e build/bin/KDXManager ]; then
  set +e
  sh manager/check_verb_table.sh build/bin/KDXManager absent
  verbs=$?
  set -e
  if [ "$verbs" -eq 1 ]; then
    echo "run: build/bin/KDXManager carries the test hook's verb table; the release build must not." >&2
    exit 1
  elif [ "$verbs" -ne 0 ]; then
    echo "run: could not tell whether build/bin/KDXManager carries test verbs; not starting." >&2
    exit 1
  fi
fi

home="$top/run-home"
mkdir -p "$home"
chmod 700 "$home"
# The programs the server starts beside itself (watchdog, upload receiver).
for prog in KDXServer NQGuardianer KDXRecordServer; do
  if [ -x "build/bin/$prog" ]; then
    ln -sfn "$top/build/bin/$prog" "$home/$prog"
  fi
done
if [ -d build/bin/language ]; then
  mkdir -p "$home/language"
  cp -R build/bin/language/. "$home/language/"
fi

export KDX_HOME="$home"
echo "run: data folder $home; the server log is in $home/ServerLog"
echo "run: the listen address and port are in the log line \"Listening on ...\" (first start: all IPv4 addresses, port 5000)"
cd "$home"
exec "$home/KDXServer" "$@"
