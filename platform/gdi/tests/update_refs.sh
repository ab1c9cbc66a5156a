#!/usr/bin/env bash
# Rewrites the reference images of the drawing tests from the current output.
# Usage: platform/gdi/tests/update_refs.sh [build folder]   (default build-gdi)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-build-gdi}
here="$root/platform/gdi/tests"
KDX_UPDATE_REFS=1 LSAN_OPTIONS="suppressions=$here/lsan.supp" "$root/$build/tests/gdi_render_tests" --gtest_brief=1
git -C "$root" status --short platform/gdi/tests/ref
