# Unpacks the Windows release and checks it as a user would get it: exactly kxconvert.exe,
# sbase.exe, README.txt, SOURCE.txt and COPYING.LIB; the two texts in CR LF with every
# placeholder filled; COPYING.LIB the library's own; each .exe a 32-bit PE program that is
# large-address-aware and imports only DLLs that every Windows has. With EMULATOR, also runs
# both programs from the unpacked zip and checks their answer to --version.
# Run with -DZIP=... -DWORK_DIR=... -DOBJDUMP=... -DALLOWED=<DLL,DLL,...> -DLICENCE=<COPYING.LIB>
#          -DIMPORTS_CHECK=<cmake/check_imports.cmake>
#          [-DEMULATOR=<command|argument|...> -DVERSION_TEXT=<"1.0 beta (Windows i686)">]
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "${ZIP} is missing: the build makes it (target windows_package)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${ZIP} cannot be unpacked (${result})")
endif()

set(faults "")
file(GLOB_RECURSE entries RELATIVE "${WORK_DIR}" LIST_DIRECTORIES true "${WORK_DIR}/*")
list(SORT entries)
set(expected COPYING.LIB README.txt SOURCE.txt kxconvert.exe sbase.exe)
if(NOT entries STREQUAL expected)
  list(APPEND faults "the zip holds [${entries}], not [${expected}]")
endif()

foreach(text README.txt SOURCE.txt)
  if(NOT EXISTS "${WORK_DIR}/${text}")
    continue()
  endif()
  # Read as bytes: file(READ) as text drops the CRs.
  file(READ "${WORK_DIR}/${text}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1;" bytes "${hex}")
  set(previous "")
  set(bad_ends 0)
  foreach(byte IN LISTS bytes)
    if((byte STREQUAL "0a" AND NOT previous STREQUAL "0d") OR
       (previous STREQUAL "0d" AND NOT byte STREQUAL "0a"))
      math(EXPR bad_ends "${bad_ends} + 1")
    endif()
    set(previous "${byte}")
  endforeach()
  if(bad_ends GREATER 0)
    list(APPEND faults "${text} has ${bad_ends} line ends that are not CR LF")
  endif()
  if(NOT hex MATCHES "0d0a$")
    list(APPEND faults "${text} is empty or its last line has no CR LF")
  endif()
  file(READ "${WORK_DIR}/${text}" content)
  if(content MATCHES "@[A-Za-z_]+@")
    list(APPEND faults "${text} has a placeholder left unfilled: ${CMAKE_MATCH_0}")
  endif()
endforeach()

if(EXISTS "${WORK_DIR}/COPYING.LIB")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/COPYING.LIB" "${LICENCE}"
                  RESULT_VARIABLE different)
  if(different)
    list(APPEND faults "COPYING.LIB is not ${LICENCE}")
  endif()
endif()

set(programs "")
foreach(program kxconvert.exe sbase.exe)
  set(path "${WORK_DIR}/${program}")
  if(NOT EXISTS "${path}")
    continue()
  endif()
  list(APPEND programs "${path}")
  execute_process(COMMAND "${OBJDUMP}" -f "${path}" OUTPUT_VARIABLE header ERROR_VARIABLE error)
  if(NOT header MATCHES "file format pei-i386")
    list(APPEND faults "${program} is not a 32-bit Windows program: ${header}${error}")
  endif()
endforeach()
if(programs)
  list(JOIN programs "\n" program_lines)
  file(WRITE "${WORK_DIR}.programs.txt" "${program_lines}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${OBJDUMP}" "-DPROGRAM_LIST=${WORK_DIR}.programs.txt"
                          "-DALLOWED=${ALLOWED}" -DLARGE_ADDRESS_AWARE=ON -P "${IMPORTS_CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    list(APPEND faults "${out}${error}")
  endif()
endif()

if(EMULATOR)
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  foreach(program kxconvert sbase)
    if(NOT EXISTS "${WORK_DIR}/${program}.exe")
      continue()
    endif()
    execute_process(COMMAND ${emulator} "${WORK_DIR}/${program}.exe" --version
                    INPUT_FILE /dev/null RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE error TIMEOUT 120)
    # The console's line end is the program's business; the words are this check's.
    string(REGEX REPLACE "\r?\n$" "" line "${out}")
    if(NOT result EQUAL 0 OR NOT line STREQUAL "${program} ${VERSION_TEXT}" OR line MATCHES "\n")
      list(APPEND faults "${program}.exe --version from the zip: exit ${result}, \"${out}\" ${error}")
    endif()
  endforeach()
endif()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${ZIP}:\n${text}")
endif()
message(STATUS "${ZIP}: ${entries}")
