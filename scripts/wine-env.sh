# Wine for the Windows build: sourced by the scripts (bash), and by wine-run.sh, which the build
# and CTest use to start Windows programs.
#
#   kx_wine_env BUILD_DIR ARCH   exports WINEPREFIX (BUILD_DIR/wineprefix unless WINEPREFIX is
#                                set already), WINEDEBUG and WINEDLLOVERRIDES
#   kx_wine_runs ARCH            true when Wine can run ARCH (i686 or x86_64) programs here
#   kx_wine_start BUILD_DIR ARCH starts a persistent server and Wine's services for the prefix
#   kx_wine_stop                 stops them again (safe to call twice; put it in an EXIT trap)
#
# Why a persistent server with the services up: each Wine process otherwise starts a server and
# the services itself (about 3 s a test), and a test that happens to start the services leaves
# them holding CTest's output pipe, so CTest waits for them until the test's timeout. Everything
# started here has its standard input, output and error on files, never on the caller's.

kx_wine_env() {
  export WINEPREFIX="${WINEPREFIX:-$1/wineprefix}"
  export WINEDEBUG=-all
  # No .NET or HTML engine: Wine would offer to download them when the prefix is made.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  KX_WINE_ARCH="$2"
}

# The program that starts Windows programs of the given architecture. Debian's wine32 package
# puts the 32-bit loader, wine64 the 64-bit one, in /usr/lib/wine.
kx_wine_loader() {
  case "$1" in
    i686) echo wine ;;
    x86_64) if command -v wine64 >/dev/null 2>&1; then echo wine64; else echo /usr/lib/wine/wine64; fi ;;
    *) echo "wine-env.sh: unknown architecture: $1" >&2; return 64 ;;
  esac
}

# The 32-bit loader is a 32-bit Linux program: a kernel without 32-bit support (booted with
# ia32_emulation=off) cannot start it, and then no 32-bit Windows program runs under Wine.
kx_wine_runs() {
  case "$1" in
    i686) [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1 ;;
    x86_64) "$(kx_wine_loader x86_64)" --version >/dev/null 2>&1 ;;
    *) return 1 ;;
  esac
}

# How this machine starts 32-bit programs, in words for the scripts' output: "natively", or
# "under qemu's emulation (qemu-i386 version ...)" when the kernel hands them to a registered
# emulator (scripts/setup-i386-emulation.sh), which answers QEMU_VERSION with its version.
kx_i686_runs_how() {
  local version
  version=$(QEMU_VERSION=1 /usr/lib/wine/wine 2>/dev/null </dev/null | head -n 1 || true)
  case "$version" in
    qemu-i386*) echo "under qemu's emulation ($version)" ;;
    *) echo natively ;;
  esac
}

# Wine's code pages follow the locale: ANSI 1251 and OEM 866 only when ru_RU.UTF-8 exists.
kx_wine_locale() {
  export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
  unset LANGUAGE
}

kx_wine_start() {
  local build_dir="$1" arch="$2" log
  kx_wine_env "$build_dir" "$arch"
  if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    echo "wine-env.sh: the locale ru_RU.UTF-8 is missing (scripts/setup.sh makes it); without it Wine's code pages are not 1251/866" >&2
    return 1
  fi
  mkdir -p "$WINEPREFIX" "$build_dir"
  log="$build_dir/wine-start.log"
  : >"$log"
  local loader
  loader="$(kx_wine_loader "$arch")" || return
  (
    kx_wine_locale
    set -e
    # The server puts itself in the background; -p keeps it running between programs.
    wineserver -p
    # Makes the prefix when it is new (8-13 s, about 600 MB), then starts the services; the
    # short command after it waits until they are up.
    timeout 600 "$loader" wineboot --init
    timeout 300 "$loader" cmd /c exit
  ) </dev/null >>"$log" 2>&1 || {
    echo "wine-env.sh: Wine did not start for $WINEPREFIX; its output:" >&2
    tail -n 20 "$log" >&2
    kx_wine_stop
    return 1
  }
  KX_WINE_STARTED="$WINEPREFIX"
}

kx_wine_stop() {
  [ -n "${KX_WINE_STARTED:-}" ] || return 0
  WINEPREFIX="$KX_WINE_STARTED" wineserver -k </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$KX_WINE_STARTED" timeout 60 wineserver -w </dev/null >/dev/null 2>&1 || true
  KX_WINE_STARTED=""
}
