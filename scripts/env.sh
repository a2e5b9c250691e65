# Shared settings for the project's scripts; sourced, never run.
MELVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Bump the version when the way dependencies are built changes.
MELVANE_CACHE="${MELVANE_CACHE:-$HOME/.cache/melvane-setup/v3}"
export WINEDEBUG=-all
# No Mono or Gecko prompts; a crashing program ends instead of waiting in
# the crash debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# Whether this machine runs 32-bit x86 code: a 32-bit Linux program of a few
# bytes that only exits. Kernels booted without their 32-bit emulation refuse
# it, and then 32-bit Wine cannot run either.
melvane_runs_i386() {
    [ "$(uname -m)" = x86_64 ] || return 1
    # Once 32-bit Wine is installed, its server answers for itself.
    if [ -x /usr/lib/wine/wineserver32 ]; then
        /usr/lib/wine/wineserver32 --version >/dev/null 2>&1
        return
    fi
    local probe="$MELVANE_CACHE/probe/exit-i386"
    if [ ! -x "$probe" ]; then
        mkdir -p "$(dirname "$probe")"
        # The ELF header (32-bit, little-endian, an i386 executable entered at
        # 0x8048054), one segment loading the whole file at 0x8048000, and the
        # code: mov eax, 1; xor ebx, ebx; int 0x80, that is exit(0).
        printf '%b' '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe" || return 1
        chmod +x "$probe"
    fi
    "$probe" 2>/dev/null
}

# MELVANE_ARCH: the architecture tests and the demo run on. i686 (the shipped
# installer) under 32-bit Wine where this machine runs 32-bit code, x86_64
# under 64-bit Wine otherwise; MELVANE_ARCH=x86_64 forces the 64-bit path.
if [ -z "${MELVANE_ARCH:-}" ]; then
    if melvane_runs_i386; then
        MELVANE_ARCH=i686
        MELVANE_ARCH_REASON="this machine runs 32-bit x86 code"
    else
        MELVANE_ARCH=x86_64
        MELVANE_ARCH_REASON="this machine does not run 32-bit x86 code (kernel without 32-bit emulation)"
    fi
elif [ -z "${MELVANE_ARCH_REASON:-}" ]; then
    MELVANE_ARCH_REASON="chosen with MELVANE_ARCH"
fi
case "$MELVANE_ARCH" in
    i686|x86_64) ;;
    *) echo "MELVANE_ARCH must be i686 or x86_64, not '$MELVANE_ARCH'" >&2; return 2 2>/dev/null || exit 2 ;;
esac

# melvane_deps <arch>: the prefix of that architecture's dependency builds.
melvane_deps() { printf '%s/mingw-%s' "$MELVANE_CACHE" "$1"; }
# melvane_toolchain <arch>: its CMake toolchain file.
melvane_toolchain() { printf '%s/cmake/mingw-%s.cmake' "$MELVANE_ROOT" "$1"; }

MELVANE_DEPS="$(melvane_deps "$MELVANE_ARCH")"
MELVANE_TOOLCHAIN="$(melvane_toolchain "$MELVANE_ARCH")"
MELVANE_WINEPREFIX="$MELVANE_CACHE/wineprefix-$MELVANE_ARCH"
if [ "$MELVANE_ARCH" = x86_64 ]; then
    # The 64-bit loader and server by name: /usr/bin/wine and wineserver pick
    # the 32-bit ones whenever wine32 is installed. The folder on PATH makes
    # `wine` and `wineserver` in every script and test mean these.
    export WINEARCH=win64
    export WINESERVER=/usr/lib/wine/wineserver64
    MELVANE_WINE=/usr/lib/wine/wine64
    MELVANE_DEFAULT_BUILD="$MELVANE_ROOT/build-x86_64"
    case ":$PATH:" in *":$MELVANE_ROOT/scripts/wine64:"*) ;; *) PATH="$MELVANE_ROOT/scripts/wine64:$PATH" ;; esac
    export PATH
else
    export WINEARCH=win32
    MELVANE_WINE=wine
    MELVANE_DEFAULT_BUILD="$MELVANE_ROOT/build"
fi
# melvane_release_arch <arch>: where the release configuration
# (scripts/release.sh) of that architecture builds (MELVANE_RELEASE_BUILD)
# and puts its programs (MELVANE_DIST). The shipped programs are i686; the
# demo and the benchmarks use the architecture that runs here.
melvane_release_arch() {
    MELVANE_RELEASE_ARCH="$1"
    if [ "$1" = i686 ]; then
        MELVANE_RELEASE_BUILD="$MELVANE_ROOT/build-release"
        MELVANE_DIST="$MELVANE_ROOT/dist"
    else
        MELVANE_RELEASE_BUILD="$MELVANE_ROOT/build-release-$1"
        MELVANE_DIST="$MELVANE_ROOT/dist-$1"
    fi
}
melvane_release_arch i686
export MELVANE_ROOT MELVANE_CACHE MELVANE_ARCH MELVANE_ARCH_REASON MELVANE_DEPS MELVANE_TOOLCHAIN
export MELVANE_WINEPREFIX MELVANE_WINE MELVANE_DEFAULT_BUILD
