#!/usr/bin/env bash
# The release of release_build.sh made again from another fresh clone of its
# commit, in another folder, at another time, with another time zone,
# language and umask: the programs must be the same bytes, their signatures
# removed. Their link time stamp must be the commit's date.
#   release_reproducible.sh <scripts folder> <folder of release_build.sh>
set -euo pipefail
scripts="$1"
clone="$2/Melvane"
epoch="$(git -C "$clone" log -1 --format=%ct HEAD)"
failures=0
for arch in i686 x86_64; do
    dist="$clone/dist"
    [ "$arch" = i686 ] || dist="$clone/dist-$arch"
    stamp="$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
print(struct.unpack_from("<I", data, struct.unpack_from("<I", data, 0x3c)[0] + 8)[0])
' "$dist/Melvane_Setup.exe")"
    if [ "$stamp" != "$epoch" ]; then
        echo "FAILED: $arch: the link time stamp is $stamp, the commit's date $epoch"
        failures=$((failures + 1))
    fi
    # Only the C locales may be installed: another one would only warn.
    out="$(umask 0002 && TZ=Asia/Shanghai LANG=C LC_ALL=C LANGUAGE=zh_CN:zh \
        bash "$scripts/reproduce.sh" "$dist" "$clone")" || true
    echo "$arch: $out"
    if [ "$out" != "Melvane_Setup.exe: identical" ]; then
        echo "FAILED: $arch: the release made again is not the same"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
