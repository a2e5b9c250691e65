#!/usr/bin/env bash
# Makes the signed test packages from an unsigned program:
#   sign_packages.sh <unsigned program> <output folder>
# A test root (root.der, trusted only inside the test prefix by the trust
# fixture), and beside it:
#   unsigned.exe   the program as it is
#   signed.exe     signed by "Melvane Test Publisher" under the test root
#   other.exe      signed by "Melvane Other Publisher" under the test root
#   rogue.exe      signed by a self-made "Melvane Test Publisher" no root vouches for
#   tampered.exe   signed.exe with one byte of its code changed after signing
set -euo pipefail
program="$1"
out="$2"
work="$out/keys"
rm -rf "$work"
mkdir -p "$work"

cat >"$work/openssl.cnf" <<'CNF'
[req]
distinguished_name = dn
[dn]
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }

# root.pem: the test root; $1.pem/$1.key: a signer under it named $2
issue() {
    quiet openssl req -newkey rsa:2048 -nodes -keyout "$work/$1.key" -out "$work/$1.csr" -subj "/CN=$2/O=Melvane Tests" \
        -config "$work/openssl.cnf"
    quiet openssl x509 -req -in "$work/$1.csr" -CA "$work/root.pem" -CAkey "$work/root.key" -set_serial "0x$(openssl rand -hex 8)" \
        -days 3650 -extfile "$work/openssl.cnf" -extensions signer -out "$work/$1.pem"
    cat "$work/$1.pem" "$work/root.pem" >"$work/$1.chain.pem"
}

sign() { # <key name> <output>
    rm -f "$2"
    quiet osslsigncode sign -certs "$work/$1.chain.pem" -key "$work/$1.key" -h sha256 -n "Melvane" -in "$program" -out "$2"
}

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/root.key" -out "$work/root.pem" -days 3650 \
    -subj "/CN=Melvane Test Root/O=Melvane Tests" -extensions root -config "$work/openssl.cnf"
quiet openssl x509 -in "$work/root.pem" -outform der -out "$out/root.der"
issue publisher "Melvane Test Publisher"
issue other "Melvane Other Publisher"

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/rogue.key" -out "$work/rogue.pem" -days 3650 \
    -subj "/CN=Melvane Test Publisher/O=Melvane Tests" -extensions signer -config "$work/openssl.cnf"
cp "$work/rogue.pem" "$work/rogue.chain.pem"

cp "$program" "$out/unsigned.exe"
sign publisher "$out/signed.exe"
sign other "$out/other.exe"
sign rogue "$out/rogue.exe"

# One bit of the first code byte past the headers changes; the signature
# stays as it was.
cp "$out/signed.exe" "$out/tampered.exe"
python3 - "$out/tampered.exe" <<'PY'
import sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(0x400)
    byte = f.read(1)[0]
    f.seek(0x400)
    f.write(bytes([byte ^ 1]))
PY
