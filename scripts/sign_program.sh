#!/usr/bin/env bash
# Signs a Windows program with the release's code-signing certificate:
#   sign_program.sh <program> <signed program>
# The certificate comes from the environment:
#   MELVANE_SIGN_PFX             its PKCS#12 file (key, certificate and chain)
#   MELVANE_SIGN_PASSWORD        the file's password (set, even if empty)
#   MELVANE_SIGN_TIMESTAMP_URL   an RFC 3161 timestamp server (optional)
# Authenticode with SHA-256 (osslsigncode), then the signature is verified
# against the certificate's own chain (its self-signed roots and the system's
# CA bundle) and must be by the file's certificate. Prints one line naming the
# signer. The signed program appears at its place only when all of this
# succeeded; any failure removes it, so that an older or half-made file is
# never taken for the signed one.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: sign_program.sh <program> <signed program>" >&2
    exit 2
fi
in="$1"
out="$2"
fail() { echo "sign_program.sh: $*" >&2; exit 1; }

rm -f "$out"
[ -n "${MELVANE_SIGN_PFX:-}" ] || fail "MELVANE_SIGN_PFX is not set (the PKCS#12 file to sign with)"
[ -n "${MELVANE_SIGN_PASSWORD+set}" ] || fail "MELVANE_SIGN_PASSWORD is not set (the password of $MELVANE_SIGN_PFX)"
[ -f "$in" ] || fail "no program to sign at $in"
[ -r "$MELVANE_SIGN_PFX" ] || fail "cannot read the certificate file $MELVANE_SIGN_PFX"
[ "$(realpath -m "$in")" != "$(realpath -m "$out")" ] || fail "the signed program must go to another file than $in"
mkdir -p "$(dirname "$out")"

work="$(mktemp -d)"
partial=""
cleanup() {
    rm -rf "$work"
    [ -z "$partial" ] || rm -f "$partial"
}
trap cleanup EXIT

pkcs12() { openssl pkcs12 -in "$MELVANE_SIGN_PFX" -passin env:MELVANE_SIGN_PASSWORD -nokeys "$@" 2>/dev/null; }
pkcs12 -clcerts -out "$work/leaf.pem" && [ -s "$work/leaf.pem" ] ||
    fail "cannot open $MELVANE_SIGN_PFX: wrong password, or not a PKCS#12 file with a certificate"
pkcs12 -cacerts -out "$work/chain.pem" || fail "cannot read the chain of $MELVANE_SIGN_PFX"
signer="$(openssl x509 -in "$work/leaf.pem" -noout -subject -nameopt multiline,utf8,-esc_msb |
    sed -n 's/^ *commonName *= //p' | head -n 1)"
[ -n "$signer" ] || fail "the certificate in $MELVANE_SIGN_PFX has no subject common name"
leaf_hash="$(openssl x509 -in "$work/leaf.pem" -noout -fingerprint -sha256 | sed 's/^.*=//; s/://g')"

# Only self-signed certificates anchor osslsigncode's check, so adding the
# file's intermediates here vouches for nothing by itself.
cat "$work/chain.pem" >"$work/anchors.pem"
if [ -r /etc/ssl/certs/ca-certificates.crt ]; then
    cat /etc/ssl/certs/ca-certificates.crt >>"$work/anchors.pem"
fi

timestamp=()
stamped="no timestamp"
if [ -n "${MELVANE_SIGN_TIMESTAMP_URL:-}" ]; then
    timestamp=(-ts "$MELVANE_SIGN_TIMESTAMP_URL")
    stamped="timestamped by $MELVANE_SIGN_TIMESTAMP_URL"
fi

# Beside the output, so that the final rename cannot cross file systems; a
# free name only, since osslsigncode will not overwrite a file.
partial="$(mktemp "$out.signing.XXXXXX")"
rm -f "$partial"
if ! printf '%s' "$MELVANE_SIGN_PASSWORD" |
    osslsigncode sign -pkcs12 "$MELVANE_SIGN_PFX" -readpass - -h sha256 -n "Melvane Setup" "${timestamp[@]}" \
        -in "$in" -out "$partial" >"$work/sign.log" 2>&1; then
    reason="$(grep -m 1 -E 'fail|error|Error|Wrong' "$work/sign.log" || true)"
    fail "osslsigncode could not sign $in${reason:+: $reason}"
fi
if ! osslsigncode verify -in "$partial" -CAfile "$work/anchors.pem" -ignore-cdp \
        -require-leaf-hash "sha256:$leaf_hash" >/dev/null 2>&1; then
    fail "the signature made on $in does not verify (osslsigncode verify): does $MELVANE_SIGN_PFX carry its chain up to the root?"
fi
chmod --reference="$in" "$partial"
mv "$partial" "$out"
partial=""
echo "$(basename "$out"): signed by $signer (SHA-256, $stamped)"
