# Every build the scripts configure goes through ccache (Debian's), shared by the builds of one run
# and kept outside the clone for the next run on this machine: the release's builds find the
# objects the Release and Windows builds made, the nested builds of the package tests find each
# other's, and a second run compiles what changed. Sourced by the scripts that configure builds;
# a build folder configured before keeps the compiler it was configured with.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  if [ -z "${CCACHE_DIR:-}" ] && mkdir -p /var/cache/dbupdate-test/ccache 2>/dev/null &&
    [ -w /var/cache/dbupdate-test/ccache ]; then
    export CCACHE_DIR=/var/cache/dbupdate-test/ccache
  fi
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  # Paths inside the clone hashed as relative ones, and the build folder left out of the hash of
  # builds with debug information: a clone in another folder finds the objects of the last one.
  CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  export CCACHE_BASEDIR CCACHE_NOHASHDIR=true
fi
