# 32-bit Windows, the platform the program ships for, with Debian's mingw-w64:
#   cmake -S . -B build-windows --toolchain cmake/toolchain-mingw-i686.cmake
# (scripts/build-windows.sh does this and more.)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KX_MINGW_TRIPLET i686-w64-mingw32)
set(KX_WINE_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Plain i686 code has no SSE2, so the 16-byte scans for line ends would fall back to their slow
# path and floating point would go through the x87 unit (80-bit intermediates, results that can
# differ from the Linux build's in the last digit). Every processor that runs this Windows has
# SSE2: use it for both.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# Up to 4 GB of address space under 64-bit Windows instead of 2: the large bases are read whole
# into memory.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
