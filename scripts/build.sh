#!/usr/bin/env bash
# Configures and builds the project with the MinGW toolchain of MELVANE_ARCH
# (see env.sh) into MELVANE_BUILD (build/ for i686, build-x86_64/ for x86_64).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
build="${MELVANE_BUILD:-$MELVANE_DEFAULT_BUILD}"
cmake -S "$MELVANE_ROOT" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$MELVANE_TOOLCHAIN" \
    -DMELVANE_DEPS="$MELVANE_DEPS" >/dev/null
cmake --build "$build" -j"$(nproc)" -- --no-print-directory
