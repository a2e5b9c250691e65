#!/usr/bin/env bash
# The release's signing script refuses what it cannot sign soundly:
#   sign_program_refusals.sh <sign_program.sh> <program> <signed folder> <password>
# The signed folder holds the test keys (keys/, made by sign_packages.sh) and
# the build's publisher.p12, whose password is given. Each refusal must fail with one line of error and
# leave nothing at the output: not an older file, not a half-signed one.
set -euo pipefail
sign="$1"
program="$2"
signed="$3"
password="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The publisher's key and certificate without the chain to its root: the
# signing succeeds, the check of the signature made does not.
openssl pkcs12 -export -inkey "$signed/keys/publisher.key" -in "$signed/keys/publisher.pem" \
    -passout pass:"$password" -out "$work/no-chain.p12" 2>/dev/null

failures=0
refuse() { # <case> <pfx> <password> <expected error part>
    local out="$work/out/Melvane_Setup.exe"
    mkdir -p "$work/out"
    echo "an older build" >"$out"
    local status=0
    MELVANE_SIGN_PFX="$2" MELVANE_SIGN_PASSWORD="$3" MELVANE_SIGN_TIMESTAMP_URL="" \
        bash "$sign" "$program" "$out" >"$work/stdout" 2>"$work/stderr" || status=$?
    local problems=()
    [ "$status" -ne 0 ] || problems+=("it succeeded")
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || problems+=("not one line of error")
    grep -qF -- "$4" "$work/stderr" || problems+=("the error does not say '$4'")
    [ -z "$(ls -A "$work/out")" ] || problems+=("left $(ls -A "$work/out" | tr '\n' ' ')")
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: $1: $(cat "$work/stderr")"
    else
        echo "FAILED: $1: ${problems[*]}; stderr: $(cat "$work/stderr")"
        failures=$((failures + 1))
    fi
    rm -rf "$work/out"
}

refuse "wrong password" "$signed/publisher.p12" "not $password" "wrong password"
refuse "missing certificate file" "$work/missing.p12" "$password" "cannot read the certificate file"
refuse "no chain to a root" "$work/no-chain.p12" "$password" "does not verify"
[ "$failures" -eq 0 ]
