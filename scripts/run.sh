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
# KDX_TEST_VERBS it has no table to register one in (a source that tried
# would not link), so the table's registration function is the mark of any.
if [ -x build/bin/KDXManager ] &&
   [ "$(nm -C build/bin/KDXManager 2>/dev/null | grep -c 'kdxtest::RegisterTestCommand' || true)" != 0 ]; then
  echo "run: build/bin/KDXManager carries the test hook's verbs; the release build must not." >&2
  exit 1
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
