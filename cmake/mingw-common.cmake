# What both Windows toolchain files share: the compilers of Debian's mingw-w64 (the posix thread
# model, which std::thread and std::mutex need), the target's libraries only, and Wine to run
# the programs that the build and CTest start. Included by toolchain-mingw-<arch>.cmake after it
# has set KX_MINGW_TRIPLET and KX_WINE_ARCH.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KX_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${KX_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump of the Windows toolchain")

set(CMAKE_FIND_ROOT_PATH /usr/${KX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: each .exe needs only the DLLs every Windows has
# (KERNEL32, msvcrt, and what the code itself asks for), none of the compiler's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The programs run under Wine, at build time too: gtest_discover_tests lists each test program's
# tests by running it. The wrapper sets Wine's environment (a prefix inside the build folder
# unless WINEPREFIX names another, Russian code pages, no debug output).
get_filename_component(_kx_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${_kx_source_dir}/scripts/wine-run.sh;${KX_WINE_ARCH};${CMAKE_BINARY_DIR}/wineprefix")
