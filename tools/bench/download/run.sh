#!/usr/bin/env bash
# Download benchmark (not a test), under Wine, through the release build of
# download_harness.exe: the single-stream downloader against curl.exe built
# from the same libcurl, fetching a 256 MiB package from nginx on loopback;
# then the multi-part downloader against the single-stream one, fetching a
# 96 MiB package from the download server at 16 MiB/s per connection and
# from nginx; then, with a cache folder, a run that continues a 256 MiB
# package cut at 60 % against one from an empty cache. It builds the harness
# in the release configuration first.
# Arguments go to bench.py (for example: --suite multipart --multipart-runs 5).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/env.sh"
source "$MELVANE_ROOT/scripts/session.sh"
# The architecture that runs here, against curl.exe built for it.
melvane_release_arch "$MELVANE_ARCH"
bash "$MELVANE_ROOT/scripts/setup.sh"
bash "$MELVANE_ROOT/scripts/release.sh" --arch "$MELVANE_ARCH" --test-build download_harness >/dev/null
harness="$MELVANE_RELEASE_BUILD/tools/bench/download/download_harness.exe"

work="$(mktemp -d)"
cleanup() {
    session_stop
    rm -rf "$work"
}
trap cleanup EXIT
session_start "$work/prefix"
echo "$MELVANE_ARCH programs under $("$MELVANE_WINE" --version) ($WINEARCH)"
python3 "$here/bench.py" --harness "$harness" --curl "$MELVANE_DEPS/bin/curl.exe" --mingw-lib "/usr/$MELVANE_ARCH-w64-mingw32/lib" --work "$work" "$@"
