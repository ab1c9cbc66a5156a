# Sourced by the build scripts: the tree's top as the working folder, the
# job count (KDX_JOBS, else every core) and the shared ccache.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
jobs=${KDX_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kdx-ccache}
# Room for the sanitizer, fuzz and ThreadSanitizer builds together.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# Hits across clones in other folders (CI builds a fresh clone each time).
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
# A miss compiles once, not preprocessing first to hash the result: the
# dependencies come from the compiler's own -MD file (about a tenth of a
# cold build's CPU). Hits are direct-mode hits all the same.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
