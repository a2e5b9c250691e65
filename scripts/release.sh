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
# The same commit gives the same programs, byte for byte, in any folder on
# any day: their link time stamp is the commit's date (SOURCE_DATE_EPOCH,
# when the caller has not set it). Beside each program dist/ gets
# <program>.unsigned.sha256, the SHA-256 of the program as linked (before
# any signature), and release-manifest.json says what the release is made of
# (scripts/release_manifest.py); `./run reproduce dist` builds it again from
# a fresh clone and compares.
#
# MELVANE_PACKAGE_PUBLISHER is the release's built-in package publisher, set
# anew on every run so that an earlier run's value never lingers. Without one
# the release is refused unless `--test-build` says that this is a test
# build, which the report then says. With MELVANE_SIGN_PFX and
# MELVANE_SIGN_PASSWORD set, the programs in dist/ are signed
# (scripts/sign_program.sh); the report says by whom, or that they are not.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
arch=i686
test_build=""
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) arch="$2"; shift 2 ;;
        --test-build) test_build=--test-build; shift ;;
        *) break ;;
    esac
done
melvane_release_arch "$arch"
MANIFEST_NAME=release-manifest.json
build="$MELVANE_RELEASE_BUILD"
dist="$MELVANE_DIST"

# Without a built-in publisher a configuration file planted beside the
# installer can point it at any package, which then runs as administrator.
if [ -z "${MELVANE_PACKAGE_PUBLISHER:-}" ] && [ -z "$test_build" ]; then
    echo "release.sh: no built-in package publisher: set MELVANE_PACKAGE_PUBLISHER to the common name of the" \
        "packages' signer, or say --test-build for a build that is not to be shipped (README, Package trust)" >&2
    exit 2
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git -C "$MELVANE_ROOT" log -1 --format=%ct HEAD)" ||
        { echo "release.sh: not a git checkout: set SOURCE_DATE_EPOCH to the release's date" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH
echo "release build for $arch in $build" >&2

cmake -S "$MELVANE_ROOT" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$(melvane_toolchain "$arch")" \
    -DMELVANE_DEPS="$(melvane_deps "$arch")" -DMELVANE_RELEASE=ON \
    -DMELVANE_SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
    -DMELVANE_PACKAGE_PUBLISHER="${MELVANE_PACKAGE_PUBLISHER:-}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target shipped_programs "$@" -- --no-print-directory >&2

mkdir -p "$dist"
rm -f "$dist/$MANIFEST_NAME"
signatures=()
while IFS=$'\t' read -r name file map goal parts; do
    [ -n "$name" ] || continue
    program="$dist/$(basename "$file")"
    rm -f "$program.unsigned.sha256"
    if [ -n "${MELVANE_SIGN_PFX:-}" ]; then
        signature="$(bash "$here/sign_program.sh" "$file" "$program" </dev/null)"
    else
        cp "$file" "$dist/"
        signature="$(basename "$file"): unsigned (no MELVANE_SIGN_PFX)"
    fi
    signatures+=("$signature")
    sha256sum "$file" | sed "s|  .*|  $(basename "$file")|" >"$program.unsigned.sha256"
done <"$build/shipped-programs.txt"
python3 "$here/release_manifest.py" write --root "$MELVANE_ROOT" --build "$build" --dist "$dist" --arch "$arch" \
    --cache "$MELVANE_CACHE" --deps "$(melvane_deps "$arch")" $test_build

while IFS=$'\t' read -r name file map goal parts; do
    [ -n "$name" ] || continue
    part_args=()
    IFS='|' read -ra part_list <<<"$parts"
    for part in "${part_list[@]}"; do
        part_args+=(--part "$part")
    done
    python3 "$MELVANE_ROOT/cmake/linkmap.py" report --map "$map" --program "$dist/$(basename "$file")" \
        --build-dir "$build" ${goal:+--goal "$goal"} "${part_args[@]}" --manifest "$dist/$MANIFEST_NAME"
done <"$build/shipped-programs.txt"

for signature in "${signatures[@]}"; do
    echo "$signature"
done
built_in="$(sed -n 's/^MELVANE_PACKAGE_PUBLISHER:[A-Z]*=//p' "$build/CMakeCache.txt")"
if [ -n "$built_in" ]; then
    echo "package publisher built in: $built_in"
fi
if [ -n "$test_build" ] && [ -n "$built_in" ]; then
    echo "test build (--test-build): not to be shipped"
elif [ -n "$test_build" ]; then
    echo "test build (--test-build): not to be shipped: no built-in package publisher, so any package" \
        "a configuration file beside the installer names runs as administrator"
fi
echo "manifest: $dist/$MANIFEST_NAME (commit $(git -C "$MELVANE_ROOT" rev-parse --short HEAD)," \
    "time stamp $(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ))"
