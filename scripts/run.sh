#!/usr/bin/env bash
# Installs what is missing, builds kxconvert and sbase (Release) and runs kxconvert in the folder
# given, which must hold Tarnvik2.dat; options (--force, --save-each-row, ...) are passed on to
# kxconvert. Without a folder it runs on the demo source the project ships, in a scratch folder
# of its own. Works with no standard input.
#   scripts/run.sh [kxconvert options] [folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

folder=""
options=()
for arg in "$@"; do
  case "$arg" in
    -*) options+=("$arg") ;;
    *)
      if [ -n "$folder" ]; then
        echo "run.sh: one folder only: $folder and $arg" >&2
        exit 64
      fi
      if [ ! -d "$arg" ]; then
        echo "run.sh: no such folder: $arg" >&2
        exit 1
      fi
      folder="$(cd "$arg" && pwd)"
      ;;
  esac
done

cd "$root"
scripts/setup.sh --linux
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# sbase too, so that `cmake --install build` finds both programs.
cmake --build build -j "$(nproc)" --target kxconvert sbase_tool >/dev/null

if [ -z "$folder" ]; then
  folder="$(mktemp -d "${TMPDIR:-/tmp}/kxconvert-demo.XXXXXX")"
  cp tests/fixtures/sample/Tarnvik2.dat "$folder/"
  echo "Demo: converting the shipped sample Tarnvik2.dat in $folder"
fi

cd "$folder"
status=0
"$root/build/kxconvert" ${options[@]+"${options[@]}"} || status=$?
echo
case $status in
  0) ;;
  1) echo "kxconvert ended with an error or converted nothing (exit code 1); see the line above." ;;
  2) echo "kxconvert finished, but something failed or was not read whole (exit code 2); see the lines above." ;;
  *) echo "kxconvert ended with exit code $status." ;;
esac
if [ "$status" -ne 1 ] && [ -f "$folder/KXBase.sdb" ]; then
  data="${APPDATA:-}"
  [ -n "$data" ] || data="${XDG_DATA_HOME:-}"
  [ -n "$data" ] || data="$HOME/.local/share"
  echo "The base went to $folder/KXBase.sdb"
  echo "Beside it: base.dsn, KXBase.sdb_base.log (the log), KXBase.sdb_BACKUP (the base before the run, if one was replaced)"
  echo "Temporary copy: ${data%/}/Ubrel/SBASE/KXBase.sdb_TEMP"
fi
exit $status
