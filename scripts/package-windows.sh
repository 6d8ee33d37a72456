#!/usr/bin/env bash
# Builds the Windows release: installs what is missing and builds the programs for 32-bit
# Windows (scripts/build-windows.sh), then makes dist/kxconvert-<version>-windows-i686.zip
# (kxconvert.exe, sbase.exe, README.txt for Windows users, MDB Tools' licence COPYING.LIB and
# SOURCE.txt, which says where the library's and the program's source are) and says where it
# is. Fails, making no zip, when the build lacks one of the two programs. Works with no
# standard input.
#   scripts/package-windows.sh
# To name where the program's source can be had in SOURCE.txt, configure the build once with
# -DKXCONVERT_SOURCE_URL=<address> (cmake -S . -B build-windows ...).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh
cmake --build build-windows --target windows_package

zip="$(cat build-windows/package.txt)"
if [ -z "$zip" ] || [ ! -f "$zip" ]; then
  echo "package-windows.sh: the build made no zip (${zip:-build-windows/package.txt names none})" >&2
  exit 1
fi
mkdir -p dist
cp "$zip" "dist/$(basename "$zip")"
echo "The Windows release: dist/$(basename "$zip") ($(stat -c %s "$zip") bytes)"
