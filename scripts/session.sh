# Sourced: a throwaway Wine prefix, a virtual display and a persistent
# wineserver for one run of tests or of the demo. session_stop undoes it all.

session_start() { # <folder for the prefix>
    local prefix="$1"
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    # A copy of the initialised prefix: tests write its registry and folders,
    # never the cached one or one a person uses.
    cp -a "$MELVANE_WINEPREFIX" "$prefix"
    export WINEPREFIX="$prefix"

    # MELVANE_KEEP_DISPLAY=1 keeps the display the user has; only without
    # one is a virtual display started.
    if [ "${MELVANE_KEEP_DISPLAY:-}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
        local n
        for n in $(seq 90 150); do
            [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
            Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
            MELVANE_XVFB_PID=$!
            export DISPLAY=":$n"
            break
        done
        local i
        for i in $(seq 50); do
            [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
            sleep 0.1
        done
    fi

    # One wineserver for the whole run: each test process then starts in
    # well under a second. Started in the foreground, it returns once the
    # server is ready: a Wine program started before that would start a
    # server of its own, which ends when idle and is then started again by
    # whichever Wine program comes next, a test perhaps, whose output the
    # server then holds open.
    wineserver -p
    wine cmd /c exit 0 >/dev/null 2>&1 || true
}

# session_hold_desktop <desktop_holder.exe> <folder>: starts the program that
# keeps the session's one desktop (see tools/test-session/DesktopHolder.cpp)
# and returns once it is on it; the session's end stops it.
session_hold_desktop() {
    local ready="$2/desktop-holder.out"
    rm -f "$ready"
    wine "$1" </dev/null >"$ready" 2>/dev/null &
    local i
    for i in $(seq 300); do
        grep -q ready "$ready" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "the desktop holder did not start" >&2
    return 1
}

session_stop() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "${MELVANE_XVFB_PID:-}" ]; then
        kill "$MELVANE_XVFB_PID" 2>/dev/null || true
        wait "$MELVANE_XVFB_PID" 2>/dev/null || true
    fi
    MELVANE_XVFB_PID=""
}
