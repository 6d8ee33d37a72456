# 64-bit Windows. The program ships for 32-bit Windows (toolchain-mingw-i686.cmake); this build
# runs the same sources and tests under 64-bit Wine on a machine whose kernel runs no 32-bit
# programs, where 32-bit Wine cannot start (scripts/test.sh then uses it).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KX_MINGW_TRIPLET x86_64-w64-mingw32)
set(KX_WINE_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
