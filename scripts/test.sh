#!/usr/bin/env bash
# The test command: installs what is missing, then builds (Release) and runs every test with
# CTest, first the Linux build (build/), then the Windows build (build-windows/, its tests under
# Wine). Safe to run twice; works with no standard input.
#   scripts/test.sh [--linux | --windows]    (one of the two builds only)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

part="${1:-}"
case "$part" in
  ""|--linux|--windows) ;;
  *) echo "usage: $0 [--linux | --windows]" >&2; exit 64 ;;
esac
scripts/setup.sh $part

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
failed=()

if [ "$part" != --windows ]; then
  echo "== Linux build (build/)"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$(nproc)"
  ctest --test-dir build --output-on-failure -j 2 </dev/null || failed+=("Linux tests")
fi
if [ "$part" = --linux ]; then
  [ ${#failed[@]} -eq 0 ] || exit 1
  exit 0
fi

# The Windows build: its tests are listed at build time and run by CTest, both under Wine, with
# one server and Wine's services started before the build and stopped at the end (also when
# this script fails).
. scripts/wine-env.sh
trap kx_wine_stop EXIT
windows_start=$SECONDS

# Configures and builds one Windows build folder: configure_and_build DIR ARCH [CMAKE OPTIONS]
configure_and_build() {
  local dir="$1" arch="$2"
  shift 2
  cmake -S . -B "$dir" --toolchain "cmake/toolchain-mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    ${launcher[@]+"${launcher[@]}"} "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

if kx_wine_runs i686; then
  # The programs that go into the zip are the ones tested.
  wine_dir=build-windows
  wine_arch=i686
  wine_how="the programs of the zip; 32-bit programs run here $(kx_i686_runs_how)"
  echo "== Windows build, i686 (build-windows/): $wine_how"
else
  # The kernel runs no 32-bit programs and setup.sh could not make it (see its output): 32-bit
  # Wine cannot start. The 32-bit build is still built and its programs' imports checked; its
  # tests run as a 64-bit Windows build of the same sources under 64-bit Wine.
  echo "== Windows build, i686 (build-windows/): built, not run"
  echo "NOT TESTED: the 32-bit programs of the zip. This machine cannot run 32-bit programs, so 32-bit"
  echo "Wine cannot start here: the Windows tests run as a 64-bit Windows build of the same sources"
  echo "(build-windows64/) under 64-bit Wine."
  configure_and_build build-windows i686 -DKX_RUN_WINDOWS_TESTS=OFF
  ctest --test-dir build-windows --output-on-failure -j 2 </dev/null || failed+=("32-bit Windows checks")
  wine_dir=build-windows64
  wine_arch=x86_64
  wine_how="NOT the programs of the zip: this machine runs no 32-bit program"
fi

echo "== Windows build, $wine_arch ($wine_dir/), tests under Wine"
kx_wine_start "$root/$wine_dir" "$wine_arch"
configure_and_build "$wine_dir" "$wine_arch" -DKX_RUN_WINDOWS_TESTS=ON
log="$wine_dir/ctest-wine.log"
status=0
ctest --test-dir "$wine_dir" --output-on-failure -j 2 </dev/null 2>&1 | tee "$log" || status=$?
# A test that failed without a line of output never got to run: Wine did not start its program
# (seen rarely here on a loaded machine, in 0.03 s). Each such test runs once more, said below;
# a test that printed anything keeps its failure.
if [ $status -ne 0 ]; then
  mapfile -t silent < <(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; printed = 0; inside = 0; next }
    /^Output:$/ { getline; inside = 1; next }
    /^<end of output>$/ { inside = 0; next }
    inside { printed = 1 }
    /^Test Failed\.$/ { if (!printed) print name }
  ' "$wine_dir/Testing/Temporary/LastTest.log")
  failed_count=$(grep -c . "$wine_dir/Testing/Temporary/LastTestsFailed.log" || true)
  if [ ${#silent[@]} -gt 0 ] && [ ${#silent[@]} -eq "$failed_count" ]; then
    status=0
    for name in "${silent[@]}"; do
      echo "Wine did not start $name (no output at all): running it once more"
      ctest --test-dir "$wine_dir" --output-on-failure -R "^${name//./\\.}\$" </dev/null || status=1
    done
  fi
fi
kx_wine_stop
[ $status -eq 0 ] || failed+=("Windows tests")

total=$(sed -n 's/.* tests\{0,1\} failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
on_linux=$(ctest --test-dir "$wine_dir" -N -L windows-imports | sed -n 's/^Total Tests: //p')
echo "Windows part: $((SECONDS - windows_start)) s; $(( ${total:-0} - ${on_linux:-0} )) tests ran under Wine on the $wine_arch build ($wine_how; LANG=ru_RU.UTF-8)."

# The Windows release, made by the 32-bit build once it has both programs (and checked by its
# tests); scripts/package-windows.sh puts it in dist/.
if [ -f build-windows/package.txt ] && zip="$(cat build-windows/package.txt)" && [ -f "$zip" ]; then
  echo "Windows release: ${zip#"$root/"} ($(stat -c %s "$zip") bytes)"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}" >&2
  exit 1
fi
