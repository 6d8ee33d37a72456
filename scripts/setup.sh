#!/usr/bin/env bash
# Installs what the builds, the tests and the converter need, only when it is missing, and
# registers the Access driver with the ODBC driver manager. Safe to run twice; says nothing when
# nothing is missing. Works with no standard input.
#   scripts/setup.sh             everything: the Linux build and the Windows build (run by test.sh)
#   scripts/setup.sh --linux     the Linux build and the converter only (run by run.sh)
#   scripts/setup.sh --windows   the Windows build and Wine only (run by build-windows.sh)
set -euo pipefail

linux=1
windows=1
case "${1:-}" in
  "") ;;
  --linux) windows=0 ;;
  --windows) linux=0 ;;
  *) echo "usage: $0 [--linux | --windows]" >&2; exit 64 ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null
}
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

if [ $linux -eq 1 ]; then
  packages=(cmake g++ make pkg-config xz-utils libgtest-dev unixodbc unixodbc-dev odbcinst odbc-mdbtools
            mdbtools mdbtools-dev libglib2.0-dev)
  mapfile -t missing < <(missing_of "${packages[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq "${missing[@]}"
  fi

  driver_name="Microsoft Access Driver (*.mdb)"
  if ! odbcinst -q -d -n "$driver_name" >/dev/null 2>&1; then
    lib=$(dpkg -L odbc-mdbtools | grep '/libmdbodbcW\.so$' | head -n 1)
    template=$(mktemp)
    printf '[%s]\nDescription=MDB Tools ODBC driver (wide characters)\nDriver=%s\nSetup=%s\nFileUsage=1\n' \
      "$driver_name" "$lib" "$lib" >"$template"
    echo "Registering the ODBC driver \"$driver_name\" ($lib)"
    as_root odbcinst -i -d -f "$template" >/dev/null
    rm -f "$template"
  fi
fi

if [ $windows -eq 1 ]; then
  # The 32-bit Windows toolchain (mingw-w64, posix threads), GoogleTest's sources to build it
  # with, Wine to run what it builds, and the Russian locale that gives Wine the code pages
  # 1251 and 866. Wine's preloader reserves a 32-bit program's address space at its start; without
  # it Wine does so in thousands of calls (about 55 s a start under emulation, below).
  packages=(cmake make xz-utils googletest locales g++-mingw-w64-i686-posix wine wine32:i386
            wine32-preloader:i386)
  mapfile -t missing < <(missing_of "${packages[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "Adding the i386 architecture for 32-bit Wine. Note: the install that follows also upgrades"
      echo "the machine's amd64 libraries (libc6, openssl, ...) to the archive's current versions,"
      echo "because their i386 and amd64 copies must be the same version."
      as_root dpkg --add-architecture i386
    fi
    echo "Installing for the Windows build: ${missing[*]} (about 2 minutes and 1.1 GB the first time)"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
  fi

  if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    echo "Making the locale ru_RU.UTF-8 (Wine's Russian code pages)"
    as_root localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
  fi

  # 32-bit Wine is a 32-bit Linux program: a kernel without 32-bit support (booted with
  # ia32_emulation=off) cannot start it, and is made to start it through qemu's emulation.
  "$(dirname "$0")/setup-i386-emulation.sh"

  # The x86_64 build under 64-bit Wine: the benchmarks time the Windows programs with it (the
  # emulated 32-bit build's speed says nothing of a Windows PC's), and where 32-bit Wine still
  # cannot start, the Windows tests run on it.
  mapfile -t missing < <(missing_of wine64 g++-mingw-w64-x86-64-posix)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing 64-bit Wine and the 64-bit Windows toolchain (the benchmarks' Windows timing): ${missing[*]}"
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
