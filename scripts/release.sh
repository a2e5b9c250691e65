#!/usr/bin/env bash
# The release configuration: the shipped programs built for size, stripped,
# copied into dist/ and each followed by a size report read from its link
# map. `--arch x86_64` builds the 64-bit programs instead, into
# build-release-x86_64/ and dist-x86_64/ (for the demo and the benchmarks on
# machines that run no 32-bit code); the shipped ones are i686. Further
# arguments name more targets to build in this configuration (the demo's
# sample package, the benchmark harnesses). Cross-compiling runs no Windows
# code, so neither Wine nor its prefix is needed here.
#
# MELVANE_PACKAGE_PUBLISHER is the release's built-in package publisher, set
# anew on every run so that an earlier run's value never lingers; the report
# warns when the release has none. With MELVANE_SIGN_PFX and
# MELVANE_SIGN_PASSWORD set, the programs in dist/ are signed
# (scripts/sign_program.sh); the report says by whom, or that they are not.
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
    -DMELVANE_DEPS="$(melvane_deps "$arch")" -DMELVANE_RELEASE=ON \
    -DMELVANE_PACKAGE_PUBLISHER="${MELVANE_PACKAGE_PUBLISHER:-}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target shipped_programs "$@" -- --no-print-directory >&2

mkdir -p "$dist"
signatures=()
while IFS=$'\t' read -r name file map goal parts; do
    [ -n "$name" ] || continue
    if [ -n "${MELVANE_SIGN_PFX:-}" ]; then
        signature="$(bash "$here/sign_program.sh" "$file" "$dist/$(basename "$file")" </dev/null)"
    else
        cp "$file" "$dist/"
        signature="$(basename "$file"): unsigned (no MELVANE_SIGN_PFX)"
    fi
    signatures+=("$signature")
    part_args=()
    IFS='|' read -ra part_list <<<"$parts"
    for part in "${part_list[@]}"; do
        part_args+=(--part "$part")
    done
    python3 "$MELVANE_ROOT/cmake/linkmap.py" report --map "$map" --program "$dist/$(basename "$file")" \
        --build-dir "$build" ${goal:+--goal "$goal"} "${part_args[@]}"
done <"$build/shipped-programs.txt"

for signature in "${signatures[@]}"; do
    echo "$signature"
done
# Without a built-in publisher a configuration file planted beside the
# installer can point it at any package, which then runs as administrator.
built_in="$(sed -n 's/^MELVANE_PACKAGE_PUBLISHER:[A-Z]*=//p' "$build/CMakeCache.txt")"
if [ -n "$built_in" ]; then
    echo "package publisher built in: $built_in"
else
    echo "warning: no built-in package publisher: any package the configuration file names runs as administrator;" \
        "set MELVANE_PACKAGE_PUBLISHER to the signer's common name (README, Package trust)"
fi
