#!/usr/bin/env bash
# Builds a release again from a fresh clone of its commit and compares it
# with the release's programs:
#   reproduce.sh <release folder> [<repository>]
# The release folder is a dist/ of `./run release`: its release-manifest.json
# names the commit, the architecture, the time stamp and the build options,
# which the rebuild takes over. The repository to clone is this checkout's
# by default. A signed program is compared without its signature (taken off
# with osslsigncode, scripts/pe_image.py). For each program it prints
# "<program>: identical" or the first differing part of the program
# (a header field, a section, ...), and exits 1 when one differs. The
# dependency cache of set-up is shared with this checkout's builds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: reproduce.sh <release folder> [<repository>]" >&2
    exit 2
fi
release="$(cd "$1" && pwd)"
repository="${2:-$(cd "$here/.." && pwd)}"
manifest="$release/release-manifest.json"
[ -f "$manifest" ] || { echo "reproduce.sh: no release-manifest.json in $release" >&2; exit 2; }

field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$manifest" "$1"; }
option() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["build_options"][sys.argv[2]])' "$manifest" "$1"; }
commit="$(field commit)"
arch="$(field architecture)"
epoch="$(field source_date_epoch)"
publisher="$(option package_publisher)"
test_build=""
[ "$(option test_build)" = True ] && test_build=--test-build
if [ "$(field tree)" != clean ]; then
    echo "note: the release was built from $commit with changes that were not committed;" \
        "its commit alone may not make it again" >&2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "rebuilding $commit ($arch) in $work/Melvane" >&2
git clone --quiet --no-checkout "$repository" "$work/Melvane"
git -C "$work/Melvane" -c advice.detachedHead=false checkout --quiet "$commit"
if ! (cd "$work/Melvane" && env -u MELVANE_SIGN_PFX -u MELVANE_SIGN_PASSWORD \
        MELVANE_PACKAGE_PUBLISHER="$publisher" SOURCE_DATE_EPOCH="$epoch" \
        ./run release --arch "$arch" $test_build) >"$work/release.log" 2>&1; then
    tail -n 20 "$work/release.log" >&2
    echo "reproduce.sh: the rebuild failed" >&2
    exit 2
fi
rebuilt="$work/Melvane/dist"
[ "$arch" = i686 ] || rebuilt="$work/Melvane/dist-$arch"

# Other package versions here than in the release explain a difference.
python3 - "$manifest" "$rebuilt/release-manifest.json" <<'PY' >&2
import json, sys
release, rebuilt = (json.load(open(path, encoding="utf-8")) for path in sys.argv[1:])
def versions(manifest):
    found = {role: (t["package"], t["version"]) for role, t in manifest["toolchain"].items()}
    found.update({d["name"]: (d["source_package"], d["source_version"]) for d in manifest["dependencies"]})
    return found
was, now = versions(release), versions(rebuilt)
for name in sorted(set(was) | set(now)):
    if was.get(name) != now.get(name):
        print(f"note: {name}: the release had {' '.join(was.get(name, ('nothing',)))}, "
              f"the rebuild {' '.join(now.get(name, ('nothing',)))}")
PY

status=0
while IFS=$'\t' read -r program signed; do
    given="$release/$program"
    if [ "$signed" = True ]; then
        python3 "$here/pe_image.py" unsign "$given" "$work/$program.unsigned"
        given="$work/$program.unsigned"
    fi
    printf '%s: ' "$program"
    python3 "$here/pe_image.py" compare "$given" "$rebuilt/$program" || status=1
done < <(python3 -c '
import json, sys
for p in json.load(open(sys.argv[1]))["programs"]:
    print(p["file"], p["signed"], sep="\t")
' "$manifest")
exit "$status"
