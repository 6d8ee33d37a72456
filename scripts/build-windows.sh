#!/usr/bin/env bash
# Installs what is missing and builds the programs for 32-bit Windows (Release) into
# build-windows/ with mingw-w64, then says where the .exe files are. Only the programs: the
# tests are built and run under Wine by scripts/test.sh. Works with no standard input.
#   scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --windows
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-windows --toolchain cmake/toolchain-mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release ${launcher[@]+"${launcher[@]}"} >/dev/null
cmake --build build-windows -j "$(nproc)" --target windows_programs

mapfile -t programs < <(grep -v '^$' build-windows/programs.txt || true)
if [ ${#programs[@]} -eq 0 ]; then
  echo "No Windows program yet: the Windows build is being brought up unit by unit, and so far"
  echo "only libraries build for Windows (in build-windows/)."
else
  echo "Windows programs (32-bit, they need only DLLs that every Windows has):"
  printf '  %s\n' "${programs[@]#"$PWD/"}"
fi
