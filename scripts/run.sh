#!/usr/bin/env bash
# Installs what is missing, builds kxconvert (Release) and runs it in the folder given, which
# must hold Tarnvik2.dat. Without a folder it runs on the demo source the project ships, in a
# scratch folder of its own. Safe to run twice; works with no standard input.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

folder=""
if [ $# -gt 0 ]; then
  if [ ! -d "$1" ]; then
    echo "run.sh: no such folder: $1" >&2
    exit 1
  fi
  folder="$(cd "$1" && pwd)"
fi

cd "$root"
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target kxconvert >/dev/null

if [ -z "$folder" ]; then
  folder="$(mktemp -d "${TMPDIR:-/tmp}/kxconvert-demo.XXXXXX")"
  cp tests/fixtures/sample/Tarnvik2.dat "$folder/"
  echo "Demo: converting the shipped sample Tarnvik2.dat in $folder"
fi

cd "$folder"
status=0
"$root/build/kxconvert" || status=$?
echo
case $status in
  0) ;;
  1) echo "kxconvert ended with an error or converted nothing (exit code 1); see the line above." ;;
  2) echo "kxconvert finished, but something failed or was not read whole (exit code 2); see the lines above." ;;
  *) echo "kxconvert ended with exit code $status." ;;
esac
if [ -f "$folder/KXBase.sdb" ]; then
  data="${APPDATA:-}"
  [ -n "$data" ] || data="${XDG_DATA_HOME:-}"
  [ -n "$data" ] || data="$HOME/.local/share"
  echo "The base went to $folder/KXBase.sdb"
  echo "Beside it: base.dsn, KXBase.sdb_base.log (the log), KXBase.sdb_BACKUP (the base before the run, if there was one)"
  echo "Temporary copy: ${data%/}/Ubrel/SBASE/KXBase.sdb_TEMP"
fi
exit $status
