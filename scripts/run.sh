#!/usr/bin/env bash
# The run command: installs what is missing, builds the release configuration
# and starts the server on its embedded store.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kdx-ccache}
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/bin/KDXServer ]; then
  exec build/bin/KDXServer "$@"
fi
echo "run: built everything into build/bin; the server program KDXServer does not exist yet, so there is nothing to start."
