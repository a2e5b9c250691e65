#!/usr/bin/env bash
# The main job: the real installer under Wine against the project's own
# download server and analytics collector on loopback, with the sample
# package. Clicks through a quick install with xdotool on the user's display
# (or a virtual one when there is none), keeps a screenshot of every page,
# and prints what was installed and the analytics records received. Stops
# everything it started. It runs the release build, so the code shipped is
# the code exercised.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
source "$here/session.sh"
# The installer of the architecture that runs here (the shipped i686 one
# where 32-bit code runs).
melvane_release_arch "$MELVANE_ARCH"
build="$MELVANE_RELEASE_BUILD"

bash "$here/setup.sh"
bash "$here/release.sh" --arch "$MELVANE_ARCH" --test-build sample_package >/dev/null
echo "the $MELVANE_ARCH installer under $("$MELVANE_WINE" --version) ($WINEARCH): $MELVANE_ARCH_REASON"

demo="$build/demo"
shots="$demo/screenshots"
rm -rf "$demo"
mkdir -p "$demo/packages" "$demo/bin" "$demo/collector" "$shots"

installer_pid=""
stop_all() {
    if [ -n "$installer_pid" ]; then kill "$installer_pid" 2>/dev/null || true; fi
    python3 "$MELVANE_ROOT/tools/dlserver/dlserver.py" stop --state-dir "$demo" >/dev/null 2>&1 || true
    python3 "$MELVANE_ROOT/tools/collector/fixture.py" stop "$demo/collector" >/dev/null 2>&1 || true
    session_stop
}
trap stop_all EXIT

# The download service's product route answers with a redirect into the
# package's digest path, as the real one does.
cp "$build/tools/sample-package/sample-package.exe" "$demo/packages/Melvane_setup.exe"
python3 "$MELVANE_ROOT/tools/dlserver/dlserver.py" start --root "$demo/packages" --state-dir "$demo" \
    --product 385=Melvane_setup.exe >/dev/null
dl_port="$(cat "$demo/dlserver.port")"
# About four seconds of download, so that the installing page can be seen.
md5="$(md5sum "$demo/packages/Melvane_setup.exe" | cut -d' ' -f1)"
python3 -c '
import json, sys, urllib.request
body = json.dumps({"path": "/%s/Melvane_setup.exe" % sys.argv[2], "answers": [], "then": {"rate": 1000000}})
urllib.request.urlopen("http://127.0.0.1:%s/_ctl/script" % sys.argv[1], body.encode()).read()
' "$dl_port" "$md5"
python3 "$MELVANE_ROOT/tools/collector/fixture.py" start "$demo/collector" demo
collector_port="$(cat "$demo/collector/demo.port")"
echo "download server: http://127.0.0.1:$dl_port   analytics collector: http://127.0.0.1:$collector_port"

# The installer reads its configuration beside its executable.
cp "$MELVANE_DIST/Melvane_Setup.exe" "$demo/bin/"
printf '[Install]\r\nDownloadUrl=http://127.0.0.1:%s/software/385\r\nDownloadType=1\r\nIsCheckNet=false\r\n' \
    "$dl_port" >"$demo/bin/TavikInstallerConfig.ini"

# The installer posts its analytics to the local collector.
export MELVANE_ANALYTICS_URL="http://127.0.0.1:$collector_port/sa?project=pc"

# The user's display when there is one, else a virtual one.
MELVANE_KEEP_DISPLAY=1 session_start "$demo/prefix"
echo "display: $DISPLAY"

# Waits (at most 60 s) for a visible window titled exactly $1; prints its id.
wait_window() {
    local i id
    for i in $(seq 600); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)"
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}
# Keeps the window $1 as $shots/$2.png.
shot() {
    sleep 0.5
    import -display "$DISPLAY" -window "$1" "$shots/$2.png" 2>/dev/null && echo "  screenshot $shots/$2.png"
}
# A click at client point ($2, $3) of window $1.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}
installed_path() {
    wine reg query 'HKCU\Software\TavikSoft\Melvane' /v InstallPath 2>/dev/null |
        sed -n 's/.*REG_SZ[[:space:]]*//p' | tr -d '\r' || true
}

status=0
wine "$demo/bin/Melvane_Setup.exe" >/dev/null 2>&1 &
installer_pid=$!
main="$(wait_window Melvane)" || { echo "demo: no installer window"; exit 1; }
echo "--- pages ---"
echo "page 0, quick install"; shot "$main" 1-quick-install
click "$main" 300 291
sleep 1.5
echo "page 2, installing"; shot "$main" 2-installing
folder=""
for i in $(seq 600); do
    folder="$(installed_path)"
    [ -n "$folder" ] && break
    sleep 0.1
done
if [ -z "$folder" ]; then echo "demo: the installation did not finish"; exit 1; fi
echo "page 3, finished"; shot "$main" 3-finished
# The finish button starts the demo product and closes the installer.
click "$main" 300 291
for i in $(seq 300); do kill -0 "$installer_pid" 2>/dev/null || break; sleep 0.1; done
wait "$installer_pid" || status=$?
installer_pid=""
if product="$(wait_window Melvane)"; then
    echo "the product runs"; shot "$product" 4-product
    xdotool windowclose "$product" 2>/dev/null || true
fi

echo "--- installed into $folder ---"
unix_folder="$(wine winepath -u "$folder" 2>/dev/null | tr -d '\r' || true)"
ls -l "$unix_folder" 2>/dev/null || echo "(nothing)"
records="$demo/collector/demo.records.jsonl"
echo "--- analytics records received: $( [ -f "$records" ] && wc -l <"$records" || echo 0) ---"
[ -f "$records" ] && python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    p = r.get("properties", {})
    name = p.get("tk_task_name", p.get("tk_name", ""))
    print(r.get("event"), name, p.get("tk_task_elapsed", ""), p.get("tkc_ab", ""))
' "$records" || true
echo "screenshots: $shots"
if [ "$status" -eq 0 ]; then echo "demo: installed"; else echo "demo: failed ($status)"; fi
exit "$status"
