#!/usr/bin/env bash
# Starts a Windows program under Wine with the settings of the Windows build: the emulator that
# CMake and CTest use (the toolchain files name it), also handy by hand:
#   scripts/wine-run.sh ARCH DEFAULT_PREFIX PROGRAM [ARGUMENTS...]
# ARCH is i686 or x86_64; WINEPREFIX, when set, wins over DEFAULT_PREFIX. The persistent server
# and the services are started by the scripts (wine-env.sh), not here.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ $# -lt 3 ]; then
  echo "usage: $0 i686|x86_64 DEFAULT_PREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 64
fi
arch="$1"
export WINEPREFIX="${WINEPREFIX:-$2}"
shift 2
kx_wine_env "" "$arch"
kx_wine_locale
loader="$(kx_wine_loader "$arch")"
exec "$loader" "$@"
