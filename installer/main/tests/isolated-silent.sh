#!/usr/bin/env bash
# The silent mode where the machine itself must differ: a whole Wine session
# (its service processes answer for the network, its server opens the files)
# runs in Linux namespaces of its own, a network namespace that holds only a
# loopback device, which is down, and a mount namespace in which the cached
# Wine prefix is overlaid with a throwaway upper layer. Everything mounted or
# started there ends with it.
#   offline   asked to check the network: exit 1 with the poor-network
#             message and the system's answer in the log
#   low-disk  the install folder on a 16 MiB volume mounted into drive Z:
#             (whose root has room): exit 2 with the low-space message
# In both cases nothing is downloaded.
# usage: isolated-silent.sh offline|low-disk <Melvane_Setup.exe> <work folder>
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../../scripts/env.sh"
case="$1"
installer="$2"
work="$3"
case "$case" in
    offline) switches=(-ischecknet=true "-instdir=Z:$work/Apps") folder="$work/Apps/Melvane"
        code=1 result="当前网络环境较差，请在网络通畅时进行安装 (exit code 1)" logged="network check 0x10000" ;;
    low-disk) switches=(-ischecknet=false "-instdir=Z:$work/small") folder="$work/small/Melvane"
        code=2 result="磁盘空间不足，请至少保留1GB可用空间后再安装" logged="exit code 2" ;;
    *) echo "unknown case $case"; exit 2 ;;
esac
rm -rf "$work"
mkdir -p "$work/bin" "$work/upper" "$work/overlay" "$work/prefix" "$work/small"
cp "$installer" "$work/bin/Melvane_Setup.exe"
if ! unshare -m -n true 2>/dev/null; then
    echo "SKIP: this machine cannot make network and mount namespaces"
    exit 77
fi
unshare -m -n bash -c '
    work="$1"
    lower="$2"
    shift 2
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/overlay" "$work/prefix" || exit 77
    mount -t tmpfs -o size=16m tmpfs "$work/small" || exit 77
    export WINEPREFIX="$work/prefix"
    wine "$work/bin/Melvane_Setup.exe" -silent -isenableanalytics=false \
        -downloadurl=http://127.0.0.1:9/Melvane_setup.exe "$@" "-log=Z:$work/silent.log" \
        >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    wineserver -k
    exit $status' isolated "$work" "$MELVANE_WINEPREFIX" "${switches[@]}"
status=$?
if [ "$status" -eq 77 ]; then
    echo "SKIP: this machine cannot mount the overlay or the small volume"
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
[ "$status" -eq "$code" ] || { echo "FAIL: exit code $status, not $code"; failed=1; }
expect "result line" "$work/out.txt" "$result"
expect "log" "$work/silent.log" "$logged"
if [ -e "$folder/__Package_Melvane.exe" ]; then
    echo "FAIL: a package was downloaded"
    failed=1
fi
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
