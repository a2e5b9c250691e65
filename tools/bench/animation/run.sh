#!/usr/bin/env bash
# Animation benchmark (not a test), under Wine on a virtual display: the
# installer's installing page held still and then animated, 10 seconds each
# (or the seconds given), printing the share of one core the process used.
# Build first (./run build); MELVANE_BUILD selects the build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/env.sh"
source "$MELVANE_ROOT/scripts/session.sh"
build="${MELVANE_BUILD:-$MELVANE_DEFAULT_BUILD}"
bench="$build/tools/bench/animation/animation_bench.exe"
if [ ! -f "$bench" ]; then
    echo "no $bench: build first (./run build)" >&2
    exit 1
fi

work="$(mktemp -d)"
cleanup() {
    session_stop
    rm -rf "$work"
}
trap cleanup EXIT
session_start "$work/prefix"
wine "$bench" "$@"
