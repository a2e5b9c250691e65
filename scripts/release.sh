#!/usr/bin/env bash
# The release configuration: the shipped programs built for size, stripped,
# copied into dist/ and each followed by a size report read from its link
# map. Extra arguments name more targets to build in this configuration (the
# demo's sample package, the benchmark harnesses).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
build="$MELVANE_RELEASE_BUILD"
dist="$MELVANE_ROOT/dist"

cmake -S "$MELVANE_ROOT" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$MELVANE_ROOT/cmake/mingw-i686.cmake" \
    -DMELVANE_DEPS="$MELVANE_DEPS" -DMELVANE_RELEASE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target shipped_programs "$@" -- --no-print-directory >&2

mkdir -p "$dist"
while IFS=$'\t' read -r name file map goal; do
    [ -n "$name" ] || continue
    cp "$file" "$dist/"
    python3 "$MELVANE_ROOT/cmake/linkmap.py" report --map "$map" --program "$dist/$(basename "$file")" \
        --build-dir "$build" ${goal:+--goal "$goal"}
done <"$build/shipped-programs.txt"
