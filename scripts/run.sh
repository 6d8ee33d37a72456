#!/usr/bin/env bash
# Installs what is missing, builds kxconvert and sbase (Release) and runs kxconvert on the folder
# given, which must hold Tarnvik2.dat (or on the path to Tarnvik2.dat itself, as kxconvert takes
# it); options (--force, --save-each-row, --check, ...) are passed on to kxconvert. Without a
# folder it runs on the demo source the project ships, in a scratch folder of its own. Works with
# no standard input. Ends with kxconvert's exit code.
#   scripts/run.sh [kxconvert options] [folder | path/to/Tarnvik2.dat]
# KXCONVERT_RUN_PROGRAM=<a built kxconvert>: no set-up and no build, that program is run (for the
# tests of this script).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

target=""
options=()
for arg in "$@"; do
  case "$arg" in
    -*) options+=("$arg") ;;
    *)
      if [ -n "$target" ]; then
        echo "run.sh: one folder only: $target and $arg" >&2
        exit 64
      fi
      target="$arg"
      ;;
  esac
done

program="${KXCONVERT_RUN_PROGRAM:-}"
if [ -z "$program" ]; then
  # Built in the project; the target keeps its meaning in the folder the script was started in.
  (
    cd "$root"
    scripts/setup.sh --linux
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    # sbase too, so that `cmake --install build` finds both programs.
    cmake --build build -j "$(nproc)" --target kxconvert sbase_tool >/dev/null
  )
  program="$root/build/kxconvert"
fi

if [ -z "$target" ]; then
  target="$(mktemp -d "${TMPDIR:-/tmp}/kxconvert-demo.XXXXXX")"
  cp "$root/tests/fixtures/sample/Tarnvik2.dat" "$target/"
  echo "Demo: converting the shipped sample Tarnvik2.dat in $target"
fi

status=0
"$program" ${options[@]+"${options[@]}"} "$target" || status=$?
echo
case $status in
  0) ;;
  1) echo "kxconvert ended with an error or converted nothing (exit code 1); see the line above." ;;
  2) echo "kxconvert finished, but something failed or was not read whole (exit code 2); see the lines above." ;;
  64) echo "kxconvert did not run: a wrong command line (exit code 64); see the line above." ;;
  *) echo "kxconvert ended with exit code $status." ;;
esac

# Where the base went, after a run that wrote one: not after an error, a wrong command line, a
# check (which writes nothing) or an answer to --help or --version.
wrote=yes
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || wrote=no
for option in ${options[@]+"${options[@]}"}; do
  case "$option" in
    --check|--help|-h|--version|-V) wrote=no ;;
  esac
done
folder="$target"
[ -d "$folder" ] || folder="$(dirname "$folder")"
folder="$(cd "$folder" 2>/dev/null && pwd)" || wrote=no
if [ "$wrote" = yes ] && [ -f "$folder/KXBase.sdb" ]; then
  data="${APPDATA:-}"
  [ -n "$data" ] || data="${XDG_DATA_HOME:-}"
  [ -n "$data" ] || data="$HOME/.local/share"
  echo "The base went to $folder/KXBase.sdb"
  echo "Beside it: base.dsn, KXBase.sdb_base.log (the log), KXBase.sdb_BACKUP (the base before the run, if one was replaced)"
  echo "Temporary copy: ${data%/}/Ubrel/SBASE/KXBase.sdb_TEMP"
fi
exit $status
