#!/usr/bin/env bash
# Set-up, build and every test under Wine; ends with ctest's summary.
# The tests run on MELVANE_ARCH (see env.sh): i686 under 32-bit Wine where
# this machine runs 32-bit code, x86_64 under 64-bit Wine otherwise. Where
# i686 is tested, the x86_64 build is built too, so that it stays clean.
# Extra arguments go to ctest (for example: -L utils).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
source "$here/session.sh"
build="${MELVANE_BUILD:-$MELVANE_DEFAULT_BUILD}"

bash "$here/setup.sh"
MELVANE_BUILD="$build" bash "$here/build.sh"
if [ "$MELVANE_ARCH" = i686 ]; then
    echo "building the x86_64 build too, into $MELVANE_ROOT/build-x86_64" >&2
    MELVANE_ARCH=x86_64 MELVANE_BUILD="$MELVANE_ROOT/build-x86_64" bash "$here/build.sh"
fi

trap session_stop EXIT
session_start "$build/test-prefix"
session_hold_desktop "$build/tools/test-session/desktop_holder.exe" "$build"
echo "testing the $MELVANE_ARCH build in $build under $("$MELVANE_WINE" --version) ($WINEARCH): $MELVANE_ARCH_REASON"
cd "$build"
ctest --output-on-failure --timeout 300 -j"$(nproc)" "$@"
