#!/usr/bin/env bash
# The benchmark command: builds every benchmark (Release, no sanitizers) and
# runs each in turn. Each prints its "ratio <name> <value> goal <value>"
# lines last. Arguments are passed to every benchmark.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kdx-ccache}
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDX_TESTS=OFF -DKDX_BENCH=ON >/dev/null
cmake --build build-bench -j "${KDX_JOBS:-$(nproc)}"
# kdx_config_bench: "config" command 34 of the built KDXServer, a TLS connection per request, against openssl s_server -www.
# Every benchmark runs even when one before it failed; the script then exits
# with 1 and names them. A benchmark that could not do its work (no frames,
# viewers that never played, rows missing) exits non-zero without a ratio.
failed=()
for bench in build-bench/bench/*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "==== $(basename "$bench")"
  if ! "$bench" "$@"; then
    echo "==== $(basename "$bench") FAILED"
    failed+=("$(basename "$bench")")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed runs: ${failed[*]}" >&2
  exit 1
fi
