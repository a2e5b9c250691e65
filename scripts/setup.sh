#!/usr/bin/env bash
# Installs and builds everything the project needs, idempotently.
# Debian packages come from the machine's own apt configuration; third-party
# libraries are built from Debian's source packages into a versioned cache,
# for both architectures (i686 is shipped; x86_64 runs the tests where 32-bit
# code cannot run). `setup.sh build-only` skips the Wine prefix:
# cross-compiling runs no Windows code.
set -euo pipefail
mode="${1:-all}"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=env.sh
source "$here/env.sh"

log() { printf '[setup] %s\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine64 xvfb x11-apps xdotool imagemagick fonts-wqy-microhei fonts-dejavu-core
    7zip libstb-dev googletest cmake make dpkg-dev python3 nginx-light tinyproxy
    osslsigncode openssl zopfli
)
# 32-bit Wine only where 32-bit code runs: elsewhere it cannot start, and
# /usr/bin/wine would prefer it.
if [ "$MELVANE_ARCH" = i686 ]; then
    packages+=(wine wine32:i386)
fi

install_packages() {
    if [ "$MELVANE_ARCH" = i686 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        log "adding the i386 architecture"
        as_root dpkg --add-architecture i386
        rm -f "$MELVANE_CACHE/.apt-updated"
    fi
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
    done
    add_deb_src
    if [ ${#missing[@]} -gt 0 ] || [ ! -f "$MELVANE_CACHE/.apt-updated" ]; then
        log "apt-get update"
        as_root apt-get update -qq
        touch "$MELVANE_CACHE/.apt-updated"
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        log "installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

# deb-src twins of the machine's own deb entries, so that `apt-get source`
# uses the same mirrors and suites the machine already trusts.
add_deb_src() {
    local out=/etc/apt/sources.list.d/melvane-deb-src.sources
    [ -f "$out" ] && return 0
    local tmp
    tmp="$(mktemp)"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        [ "$f" = "$out" ] && continue
        sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
        printf '\n' >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        # one-line format: turn "deb [opts] uri suite comps" into a deb-src twin
        grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' \
            >/etc/apt/sources.list.d/melvane-deb-src.list || true
        [ -s /etc/apt/sources.list.d/melvane-deb-src.list ] || rm -f /etc/apt/sources.list.d/melvane-deb-src.list
    fi
    if [ -s "$tmp" ]; then as_root install -m 644 "$tmp" "$out"; fi
    rm -f "$tmp"
    rm -f "$MELVANE_CACHE/.apt-updated"
}

fetch_source() { # name -> prints the unpacked folder
    local name="$1" dir="$MELVANE_CACHE/src/$1"
    if [ ! -f "$dir/.done" ]; then
        log "apt-get source $name"
        # Each version the index lists, newest first: a mirror that lacks the
        # newest one's files (seen for a security update) gets the next.
        local versions=() version ok=
        mapfile -t versions < <(apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -ruV)
        [ ${#versions[@]} -gt 0 ] || versions=("")
        for version in "${versions[@]}"; do
            rm -rf "$dir"; mkdir -p "$dir"
            if (cd "$dir" && apt-get source -qq "$name${version:+=$version}" >/dev/null 2>&1); then ok=1; break; fi
        done
        [ -n "$ok" ] || { log "apt-get source $name failed"; exit 1; }
        touch "$dir/.done"
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# libcurl's configuration; a build made with other options is made again.
# No socket pair: nothing here wakes a transfer from another thread, and
# without it every handle saves a pair of loopback sockets.
curl_options=(
    --with-schannel --enable-sspi
    --disable-shared --enable-static --disable-debug --enable-optimize --disable-verbose
    --enable-http --enable-proxy --enable-http-auth --enable-crypto-auth --enable-ntlm
    --disable-ntlm-wb --enable-file --disable-ftp --disable-dict --disable-gopher
    --disable-imap --disable-pop3 --disable-rtsp --disable-smb --disable-smtp --disable-telnet
    --disable-tftp --disable-mqtt --disable-ldap --disable-ldaps --disable-cookies --disable-mime
    --disable-netrc --disable-alt-svc --disable-hsts --disable-doh --disable-unix-sockets
    --disable-progress-meter --disable-dateparse --disable-get-easy-options
    --disable-headers-api --disable-websockets --disable-tls-srp --disable-manual
    --disable-libcurl-option --disable-socketpair --without-libpsl --without-brotli --without-zstd
    --without-libidn2 --without-nghttp2 --without-librtmp --without-libssh2
)

build_curl() { # arch
    local arch="$1" deps; deps="$(melvane_deps "$1")"
    [ "$(cat "$deps/.curl-done" 2>/dev/null)" = "${curl_options[*]}" ] && return 0
    local src; src="$(fetch_source curl)"
    log "building libcurl for $arch (for size: Schannel; HTTP, HTTPS and FILE, proxies with SSPI authentication, zlib)"
    local b="$MELVANE_CACHE/build/curl-$arch"
    rm -rf "$b"; cp -a "$src" "$b"
    (
        cd "$b"
        # One section per function and no unwind tables: shipped programs
        # drop what they never call (see cmake/Release.cmake). The system C
        # runtime's scanf instead of MinGW's own, and no texts of its own
        # (Utils::CurlErrorText has those the installer can meet).
        ./configure -q --host="$arch-w64-mingw32" CC="$arch-w64-mingw32-gcc-posix" \
            CFLAGS="-Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables" \
            CPPFLAGS="-D__USE_MINGW_ANSI_STDIO=0" \
            --prefix="$deps" --with-zlib="/usr/$arch-w64-mingw32" "${curl_options[@]}" >/dev/null
        make -s -j"$(nproc)" -C lib >/dev/null
        make -s -C lib install >/dev/null
        make -s -C include install >/dev/null
        # curl.exe from the same library, the reference for download benchmarks
        make -s -j"$(nproc)" -C src LDFLAGS="-static" >/dev/null
        install -D src/curl.exe "$deps/bin/curl.exe"
    )
    printf '%s' "${curl_options[*]}" >"$deps/.curl-done"
}

build_jsoncpp() { # arch
    local arch="$1" deps; deps="$(melvane_deps "$1")"
    [ -f "$deps/.jsoncpp-done" ] && return 0
    local src; src="$(fetch_source libjsoncpp)"
    log "building jsoncpp for $arch"
    local b="$MELVANE_CACHE/build/jsoncpp-$arch"
    rm -rf "$b"
    cmake -S "$src" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$(melvane_toolchain "$arch")" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
        -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
        -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=OFF >/dev/null
    cmake --build "$b" -j"$(nproc)" >/dev/null
    cmake --install "$b" >/dev/null
    touch "$deps/.jsoncpp-done"
}

# C files the build compiles with the programs' own flags, so that the
# release optimises them together with their callers: the 7z decoder's, and
# zlib's (libcurl links them too).
copy_c_sources() { # arch package folder description files-in-the-source...
    local arch="$1" package="$2" folder="$3" description="$4"
    shift 4
    local deps; deps="$(melvane_deps "$arch")"
    [ -f "$deps/.$folder-done" ] && return 0
    local src; src="$(fetch_source "$package")"
    log "copying the $description C files for $arch"
    rm -rf "${deps:?}/$folder"; mkdir -p "$deps/$folder"
    local files
    for files in "$@"; do
        # shellcheck disable=SC2086 # files is a pattern
        cp -a "$src"/$files "$deps/$folder/"
    done
    touch "$deps/.$folder-done"
}

# For the release manifest (scripts/release_manifest.py): the name, size and
# SHA-256 of each source file of the Debian packages the release uses as
# installed (the toolchain, the image decoder's headers), from the package
# index, once per installed version. A version the index no longer lists
# stays without a record, and the manifest says so.
record_installed_sources() { # arch
    local package source version record
    while read -r package; do
        source="$(dpkg-query -W -f='${source:Package}' "$package")"
        version="$(dpkg-query -W -f='${source:Version}' "$package")"
        record="$MELVANE_CACHE/sources/${source}_$version.txt"
        [ -s "$record" ] && continue
        mkdir -p "$MELVANE_CACHE/sources"
        apt-get source --print-uris -qq "$source=$version" 2>/dev/null |
            sed -n "s/^'[^']*' \([^ ]*\) \([0-9]*\) SHA256:\([0-9a-f]*\)\$/\1 \2 \3/p" >"$record.part" || true
        if [ -s "$record.part" ]; then
            mv "$record.part" "$record"
        else
            rm -f "$record.part"
            log "the package index lists no source files of $source $version (the release manifest will say so)"
        fi
    done < <(python3 "$here/release_manifest.py" packages --arch "$1")
}

init_wine_prefix() {
    [ -f "$MELVANE_WINEPREFIX/.done" ] && return 0
    log "creating the Wine prefix ($WINEARCH)"
    rm -rf "$MELVANE_WINEPREFIX"
    WINEPREFIX="$MELVANE_WINEPREFIX" wine wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX="$MELVANE_WINEPREFIX" wineserver -w
    # GDI looks fonts up by face name; the skins ask for the Chinese UI font.
    local reg="$MELVANE_CACHE/fonts.reg"
    python3 - "$reg" <<'PY'
import sys
text = ('Windows Registry Editor Version 5.00\r\n\r\n'
        '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
        '"Microsoft YaHei"="WenQuanYi Micro Hei"\r\n'
        '"\u5fae\u8f6f\u96c5\u9ed1"="WenQuanYi Micro Hei"\r\n')
open(sys.argv[1], 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
PY
    # An import into a prefix just made has once come to nothing without an
    # error: it is checked in the saved registry and tried again.
    local attempt
    for attempt in 1 2 3; do
        WINEPREFIX="$MELVANE_WINEPREFIX" wine regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1 || true
        WINEPREFIX="$MELVANE_WINEPREFIX" wineserver -w
        grep -aq '^"Microsoft YaHei"="WenQuanYi Micro Hei"' "$MELVANE_WINEPREFIX/system.reg" && break
        if [ "$attempt" = 3 ]; then
            log "the Wine prefix did not take the font substitutes"
            exit 1
        fi
    done
    touch "$MELVANE_WINEPREFIX/.done"
}

winepath_of() { printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"; }

# One line for a machine that can run neither architecture's Windows code.
check_wine() {
    local loader=/usr/lib/wine/wine64
    [ "$MELVANE_ARCH" = i686 ] && loader=/usr/lib/wine/wine
    if [ "$(uname -m)" != x86_64 ]; then
        log "cannot run the tests here: Wine for Windows x86 programs needs an x86_64 machine, this one is $(uname -m)"
        exit 1
    fi
    if ! "$loader" --version >/dev/null 2>&1; then
        log "cannot run the tests here: $loader (Wine for $MELVANE_ARCH) does not start: $("$loader" --version 2>&1 | head -n1)"
        exit 1
    fi
}

mkdir -p "$MELVANE_CACHE/build" "$MELVANE_CACHE/src"
log "tests and the demo run on $MELVANE_ARCH: $MELVANE_ARCH_REASON"
install_packages
for arch in i686 x86_64; do
    mkdir -p "$(melvane_deps "$arch")"
    build_curl "$arch"
    build_jsoncpp "$arch"
    copy_c_sources "$arch" 7zip lzma "7z decoder" "C/."
    copy_c_sources "$arch" zlib zlib zlib "*.c" "*.h"
    record_installed_sources "$arch"
done
if [ "$mode" != build-only ]; then
    check_wine
    init_wine_prefix
fi
log "ready: $MELVANE_CACHE"
