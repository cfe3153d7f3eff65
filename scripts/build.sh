#!/usr/bin/env bash
# Configures and builds everything into build/ (ccache keeps its cache in
# ~/.cache/ccache, outside the clone).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_WERROR=$werror >/dev/null
cmake --build build -j "$(nproc)"
