#!/usr/bin/env bash
# Installer benchmark (not a test), under Wine on a virtual display, on the
# release build: the shipped programs' file sizes; the time from start to the
# first painted frame of Melvane_Setup.exe against a bare Win32 window
# program; the installer's peak working set during a 1 GiB download above
# its idle first page; the time from start to the finish page of a quick
# install with and without the early download. It builds the release
# configuration first.
# Arguments go to bench.py (for example: --suite start --runs 31).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/env.sh"
source "$MELVANE_ROOT/scripts/session.sh"
# The architecture that runs here.
melvane_release_arch "$MELVANE_ARCH"
bash "$MELVANE_ROOT/scripts/setup.sh"
bash "$MELVANE_ROOT/scripts/release.sh" --arch "$MELVANE_ARCH" --test-build bare_window process_probe sample_package >/dev/null
build="$MELVANE_RELEASE_BUILD"

work="$(mktemp -d)"
cleanup() {
    session_stop
    rm -rf "$work"
}
trap cleanup EXIT
# The installer reads its configuration beside itself.
mkdir "$work/bin"
cp "$MELVANE_DIST/Melvane_Setup.exe" "$work/bin/"
session_start "$work/prefix"
echo "$MELVANE_ARCH programs under $("$MELVANE_WINE" --version) ($WINEARCH)"
python3 "$here/bench.py" --dist "$MELVANE_DIST" --shipped "$build/shipped-programs.txt" \
    --installer "$work/bin/Melvane_Setup.exe" \
    --bare "$build/tools/bench/installer/bare_window.exe" --probe "$build/tools/bench/installer/process_probe.exe" \
    --package "$build/tools/sample-package/sample-package.exe" --work "$work" \
    --artifacts "$build/bench/installer" --md5-cache "$MELVANE_CACHE/bench/package-md5.json" "$@"
