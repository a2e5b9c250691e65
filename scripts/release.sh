#!/usr/bin/env bash
# The release configuration: the shipped programs built for size, stripped,
# copied into dist/ and each followed by a size report read from its link
# map. `--arch x86_64` builds the 64-bit programs instead, into
# build-release-x86_64/ and dist-x86_64/ (for the demo and the benchmarks on
# machines that run no 32-bit code); the shipped ones are i686. Further
# arguments name more targets to build in this configuration (the demo's
# sample package, the benchmark harnesses). Cross-compiling runs no Windows
# code, so neither Wine nor its prefix is needed here.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
arch=i686
if [ "${1:-}" = --arch ]; then
    arch="$2"
    shift 2
fi
melvane_release_arch "$arch"
build="$MELVANE_RELEASE_BUILD"
dist="$MELVANE_DIST"
echo "release build for $arch in $build" >&2

cmake -S "$MELVANE_ROOT" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$(melvane_toolchain "$arch")" \
    -DMELVANE_DEPS="$(melvane_deps "$arch")" -DMELVANE_RELEASE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target shipped_programs "$@" -- --no-print-directory >&2

mkdir -p "$dist"
while IFS=$'\t' read -r name file map goal; do
    [ -n "$name" ] || continue
    cp "$file" "$dist/"
    python3 "$MELVANE_ROOT/cmake/linkmap.py" report --map "$map" --program "$dist/$(basename "$file")" \
        --build-dir "$build" ${goal:+--goal "$goal"}
done <"$build/shipped-programs.txt"
