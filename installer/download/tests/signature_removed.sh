#!/usr/bin/env bash
# The release's check that a signed program, its signature removed, is the
# program it signed (scripts/pe_image.py, `./run check-signed`):
#   signature_removed.sh <pe_image.py> <sign_program.sh> <program> <signed program> <PKCS#12 file> <password>
# The signed program is <program> signed by sign_program.sh.
set -euo pipefail
pe_image="$1"
sign="$2"
program="$3"
signed="$4"
pfx="$5"
password="$6"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
expect() { # <case> <expected status> <expected output part> <command>...
    local name="$1" status_expected="$2" part="$3" status=0
    shift 3
    "$@" >"$work/out" 2>&1 || status=$?
    if [ "$status" = "$status_expected" ] && grep -qF -- "$part" "$work/out"; then
        echo "ok: $name: $(head -n 1 "$work/out")"
    else
        echo "FAILED: $name: exit $status (expected $status_expected), said: $(cat "$work/out") (expected '$part')"
        failures=$((failures + 1))
    fi
}

digest="$(sha256sum "$program" | cut -d' ' -f1)"
echo "$digest  $(basename "$program")" >"$work/program.unsigned.sha256"
expect "the signed program" 0 "it is the unsigned program $digest" \
    python3 "$pe_image" check-signed "$signed" "$work/program.unsigned.sha256"
python3 "$pe_image" unsign "$signed" "$work/unsigned.exe"
expect "the signed program, its signature removed, compared" 0 "identical" \
    python3 "$pe_image" compare "$work/unsigned.exe" "$program"

# One byte of the code changed, then signed as a release is signed.
python3 - "$program" "$work/changed.exe" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3c)[0]
sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
table = pe + 24 + optional_size
for i in range(sections):
    entry = table + 40 * i
    if data[entry:entry + 8].rstrip(b"\0") == b".text":
        raw_size, raw_offset = struct.unpack_from("<II", data, entry + 16)
        data[raw_offset + raw_size // 2] ^= 0xff
open(sys.argv[2], "wb").write(data)
PY
MELVANE_SIGN_PFX="$pfx" MELVANE_SIGN_PASSWORD="$password" MELVANE_SIGN_TIMESTAMP_URL="" \
    bash "$sign" "$work/changed.exe" "$work/changed-signed.exe" >/dev/null
expect "a changed program, signed" 1 "it is NOT the unsigned program" \
    python3 "$pe_image" check-signed "$work/changed-signed.exe" "$digest"
python3 "$pe_image" unsign "$work/changed-signed.exe" "$work/changed-unsigned.exe"
expect "a changed program, its signature removed, compared" 1 "differs: first in section .text" \
    python3 "$pe_image" compare "$program" "$work/changed-unsigned.exe"
expect "a program without a signature" 2 "carries no signature" \
    python3 "$pe_image" check-signed "$program" "$digest"
[ "$failures" -eq 0 ]
