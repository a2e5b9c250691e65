#!/usr/bin/env bash
# The silent mode asked to check the network, on a machine without one.
# Wine's network list asks a service process of the Wine session, so the
# whole session runs in Linux namespaces of its own: a network namespace
# that holds only a loopback device, which is down, and a mount namespace in
# which the cached Wine prefix is overlaid with a throwaway upper layer.
# Everything mounted or started there ends with it. Expects exit 1 with the
# poor-network message, the system's answer in the log, nothing downloaded.
# usage: offline-refusal.sh <Melvane_Setup.exe> <work folder>
set -u
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../../scripts/env.sh"
installer="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/bin" "$work/upper" "$work/overlay" "$work/prefix"
cp "$installer" "$work/bin/Melvane_Setup.exe"
if ! unshare -m -n true 2>/dev/null; then
    echo "SKIP: this machine cannot make network and mount namespaces"
    exit 77
fi
unshare -m -n sh -c '
    work="$1"
    mount -t overlay overlay -o "lowerdir=$2,upperdir=$work/upper,workdir=$work/overlay" "$work/prefix" || exit 77
    export WINEPREFIX="$work/prefix"
    wine "$work/bin/Melvane_Setup.exe" -silent -ischecknet=true -isenableanalytics=false \
        -downloadurl=http://127.0.0.1:9/Melvane_setup.exe "-instdir=Z:$work/Apps" "-log=Z:$work/offline.log" \
        >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    wineserver -k
    exit $status' offline "$work" "$MELVANE_WINEPREFIX"
status=$?
if [ "$status" -eq 77 ]; then
    echo "SKIP: this machine cannot overlay the Wine prefix"
    exit 77
fi
echo "exit code $status"
cat "$work/out.txt" "$work/err.txt"
failed=0
expect() { # <what> <file> <text>
    if ! grep -qF -- "$3" "$2"; then
        echo "FAIL: $1: no \"$3\" in $2"
        failed=1
    fi
}
[ "$status" -eq 1 ] || { echo "FAIL: exit code $status, not 1"; failed=1; }
expect "result line" "$work/out.txt" "当前网络环境较差，请在网络通畅时进行安装 (exit code 1)"
expect "the system's answer" "$work/offline.log" "network check 0x10000"
if [ -e "$work/Apps/Melvane/__Package_Melvane.exe" ]; then
    echo "FAIL: a package was downloaded"
    failed=1
fi
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
