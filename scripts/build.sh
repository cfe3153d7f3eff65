#!/usr/bin/env bash
# Configures and builds everything into build/ (ccache keeps its cache in
# ~/.cache/ccache, outside the clone); with target names, only those
# (build.sh zelk_programs: the programs without the tests). It compiles as
# many files at once as CMAKE_BUILD_PARALLEL_LEVEL says, else one a core:
# CMAKE_BUILD_PARALLEL_LEVEL=2 keeps a small machine usable meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "CMAKE_BUILD_PARALLEL_LEVEL must be a number of jobs (1 or more), not '$jobs'; nothing was built." >&2
  exit 2
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths below the clone are hashed relative to it, so a clone in another
# folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_WERROR=$werror >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$jobs" "${targets[@]}"
