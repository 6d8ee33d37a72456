# How the Linux and the Windows build differ in what they build and how they run their tests.
#
# A target's sources are listed by kind:
#   kx_sources(<target>
#     PORTABLE <file>...  built on both platforms
#     SEAM <name>...      <name>_posix.cpp on Linux, <name>_windows.cpp on Windows
#     POSIX <file>...     Linux only (not yet ported, or a Linux-only test)
#     WINDOWS <file>...)  Windows only
# Bringing a unit (or its test) to Windows is moving its line from POSIX to PORTABLE.
if(WIN32)
  set(KX_PLATFORM windows)
else()
  set(KX_PLATFORM posix)
endif()

function(kx_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PORTABLE;SEAM;POSIX;WINDOWS")
  set(sources ${arg_PORTABLE})
  foreach(name IN LISTS arg_SEAM)
    list(APPEND sources ${name}_${KX_PLATFORM}.cpp)
  endforeach()
  if(WIN32)
    list(APPEND sources ${arg_WINDOWS})
  else()
    list(APPEND sources ${arg_POSIX})
  endif()
  target_sources(${target} PRIVATE ${sources})
endfunction()

# Registers a test program's tests with CTest, listing them by running the program (under Wine
# in a Windows build). A Windows build configured with -DKX_RUN_WINDOWS_TESTS=OFF (for a machine
# where Wine cannot run it) builds the test programs but registers none: nothing could run them.
if(WIN32)
  option(KX_RUN_WINDOWS_TESTS "Run the Windows build's test programs under Wine" ON)
endif()
function(kx_discover_tests target)
  if(WIN32 AND NOT KX_RUN_WINDOWS_TESTS)
    return()
  endif()
  if(WIN32)
    # A program's first start in a prefix is slow under Wine, and the machine is shared.
    set(timeout 300)
  else()
    set(timeout 60)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT ${timeout} ${ARGN})
endfunction()

# Every executable target defined in <dir> and the folders below it.
function(kx_executables_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kx_executables_below(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A Windows build's test that every .exe of the project imports only DLLs that every Windows
# has: a missing -static, or a new dependency, would make a program that starts here (Wine has
# every DLL) and fails on a user's machine. A 32-bit .exe must also be large-address-aware.
set(KX_ALLOWED_DLLS KERNEL32.dll msvcrt.dll ADVAPI32.dll SHELL32.dll OLE32.dll ODBC32.dll)
function(kx_add_imports_test)
  kx_executables_below(${PROJECT_SOURCE_DIR} programs)
  set(files "")
  foreach(program IN LISTS programs)
    list(APPEND files "$<TARGET_FILE:${program}>")
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/windows_programs.txt)
  file(GENERATE OUTPUT ${list_file} CONTENT "$<JOIN:${files},\n>\n")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(large_address_aware ON)
  else()
    set(large_address_aware OFF)
  endif()
  set(check ${PROJECT_SOURCE_DIR}/cmake/check_imports.cmake)
  list(JOIN KX_ALLOWED_DLLS "," allowed)
  add_test(NAME WindowsProgramsImportOnlySystemDlls
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM_LIST=${list_file}
                   -DALLOWED=${allowed} -DLARGE_ADDRESS_AWARE=${large_address_aware}
                   -P ${check})
  # The check itself must see a DLL that is not allowed: msvcrt, which every program imports.
  set(allowed_less ${KX_ALLOWED_DLLS})
  list(REMOVE_ITEM allowed_less msvcrt.dll)
  list(JOIN allowed_less "," allowed_less)
  add_test(NAME WindowsImportsCheckRefusesAnUnlistedDll
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM_LIST=${list_file}
                   -DALLOWED=${allowed_less} -DLARGE_ADDRESS_AWARE=OFF -P ${check})
  set_tests_properties(WindowsImportsCheckRefusesAnUnlistedDll PROPERTIES
                       PASS_REGULAR_EXPRESSION "imports msvcrt\\.dll, which is not among")
  # The two run on Linux, not under Wine: scripts/test.sh counts the others.
  set_tests_properties(WindowsProgramsImportOnlySystemDlls WindowsImportsCheckRefusesAnUnlistedDll
                       PROPERTIES LABELS windows-imports)
endfunction()

# Folders, by the same kinds: kx_subdirectories(PORTABLE <dir>... POSIX <dir>... WINDOWS <dir>...)
# adds them in the order given, each on the platforms its kind names.
macro(kx_subdirectories)
  cmake_parse_arguments(_kx_dirs "" "" "PORTABLE;POSIX;WINDOWS" ${ARGN})
  foreach(_kx_dir IN LISTS _kx_dirs_PORTABLE)
    add_subdirectory(${_kx_dir})
  endforeach()
  if(WIN32)
    set(_kx_dirs_here ${_kx_dirs_WINDOWS})
  else()
    set(_kx_dirs_here ${_kx_dirs_POSIX})
  endif()
  foreach(_kx_dir IN LISTS _kx_dirs_here)
    add_subdirectory(${_kx_dir})
  endforeach()
endmacro()

# libutil (openpty) for the tests that drive a pseudo-terminal.
if(WIN32)
  set(KX_PTY_LIBRARIES "")
else()
  set(KX_PTY_LIBRARIES util)
endif()

# The target windows_programs builds the programs (the executables of app/) of a Windows build
# and nothing else, and programs.txt in the build folder lists where they are, one a line.
function(kx_add_windows_programs_target)
  kx_executables_below(${PROJECT_SOURCE_DIR} executables)
  set(programs "")
  set(files "")
  foreach(target IN LISTS executables)
    get_target_property(dir ${target} SOURCE_DIR)
    if(dir STREQUAL "${PROJECT_SOURCE_DIR}/app")
      list(APPEND programs ${target})
      list(APPEND files "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  add_custom_target(windows_programs)
  if(programs)
    add_dependencies(windows_programs ${programs})
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs.txt CONTENT "$<JOIN:${files},\n>\n")
endfunction()
